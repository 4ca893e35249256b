# The place part of the data set builder. Included from builder/CMakeLists.txt
# or by the top-level fragment loop, whichever comes first.
include_guard(GLOBAL)
if(NOT TARGET wlbuildlib)
  message(STATUS "builder/places.cmake: no wlbuildlib target, place builder left out")
  return()
endif()
target_sources(wlbuildlib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/place_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/places_build.cpp)
target_sources(unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/place_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/places_build_test.cpp)
target_link_libraries(unit_tests PRIVATE wlbuildlib)
