# Records per second of the batch record engine over the installed data set.
if(WAYLINE_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(batch_bench ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp)
  target_link_libraries(batch_bench PRIVATE wlcore benchmark::benchmark)
  target_compile_definitions(batch_bench PRIVATE WAYLINE_BENCH_DRIVE="${WAYLINE_DRIVE}")
endif()
