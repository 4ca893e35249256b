target_sources(wlcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_test.cpp)
