# The printer channel and the mileage log.
target_sources(wlreports PRIVATE ${CMAKE_CURRENT_LIST_DIR}/printing.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/printing_test.cpp)
