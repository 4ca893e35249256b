# The route benchmark measures the search against the textbook Dijkstra of the tests.
if(TARGET bench_route)
  target_sources(bench_route PRIVATE ${CMAKE_SOURCE_DIR}/tests/textbook_dijkstra.cpp)
endif()
