# The web page's state map: wlmap turns the us-atlas topology into the
# GeoJSON the page draws (builder/state_map.h); web/CMakeLists.txt runs it.
include_guard(GLOBAL)
find_package(nlohmann_json 3 REQUIRED)
add_library(wlstatemap STATIC ${CMAKE_CURRENT_LIST_DIR}/state_map.cpp)
target_link_libraries(wlstatemap PUBLIC nlohmann_json::nlohmann_json)
add_executable(wlmap ${CMAKE_CURRENT_LIST_DIR}/state_map_main.cpp)
target_link_libraries(wlmap PRIVATE wlstatemap)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/state_map_test.cpp)
target_link_libraries(unit_tests PRIVATE wlstatemap)
