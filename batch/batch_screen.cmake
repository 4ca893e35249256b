target_sources(wlbatch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/batch_screen.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/batch_screen_test.cpp)
