# The video primitives and the operator message shown with them.
target_sources(wlscreen PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/operator_message.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video_test.cpp)
