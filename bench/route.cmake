# The route and job benchmarks measure against the textbook Dijkstra of the tests.
foreach(bench bench_route bench_job)
  if(TARGET ${bench})
    target_sources(${bench} PRIVATE ${CMAKE_SOURCE_DIR}/tests/textbook_dijkstra.cpp)
  endif()
endforeach()
