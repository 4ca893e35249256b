# Small installed trees written from a few lines of text, for unit tests.
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fixture_tree.cpp)
