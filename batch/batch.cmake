# Job file formats and the command-line batch run.
target_sources(wlbatch PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/batch_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_formats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_store.cpp)
target_sources(unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/batch_engine_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_formats_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_run_test.cpp)
# The batch engine routes origin groups on worker threads.
find_package(Threads REQUIRED)
target_link_libraries(wlbatch PUBLIC Threads::Threads)
