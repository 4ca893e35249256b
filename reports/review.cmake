target_sources(wlreports PRIVATE ${CMAKE_CURRENT_LIST_DIR}/review.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/review_test.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/report_failure_test.cpp)
