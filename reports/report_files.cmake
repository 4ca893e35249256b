# The route report and state report files.
target_sources(wlreports PRIVATE ${CMAKE_CURRENT_LIST_DIR}/report_files.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/report_files_test.cpp)
