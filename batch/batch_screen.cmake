target_sources(wlcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/batch_screen.cpp)
