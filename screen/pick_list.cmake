# The pick list, the text viewer and the screen files.
target_sources(wlscreen PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pick_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_file.cpp)
target_sources(unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pick_list_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_file_test.cpp)
