# Test helper of the screen tests: the small Pennsylvania trip tree and the
# set-up of a test over it.
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/trip_fixture.cpp)
