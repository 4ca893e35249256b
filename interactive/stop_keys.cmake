target_sources(wlcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stop_keys.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stop_keys_test.cpp)
