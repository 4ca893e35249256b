target_sources(wlcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/messages.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/messages_test.cpp)
