# The files of a batch job: names, staged outputs, the explanation file.
target_sources(wlbatch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/job_files.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/job_files_test.cpp)
