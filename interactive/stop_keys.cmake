target_sources(wlcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stop_keys.cpp)
