# Test helpers of the routing engine: small installed trees written from a
# few lines of text, and a textbook Dijkstra to check the route search by.
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fixture_tree.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/fixture_tree_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/textbook_dijkstra.cpp)
