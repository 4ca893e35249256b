# The main screen, its main loop and the stop line editor.
target_sources(wlinteractive PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/main_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_edit.cpp)
target_sources(unit_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/line_edit_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_screen_test.cpp)

# The program in tmux at 80 x 25 against the installed data set; the screens
# it waits for are kept in <build>/session_screens.
add_test(NAME interactive_session
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/session_test.sh $<TARGET_FILE:wayline>
                 ${CMAKE_BINARY_DIR}/session_screens)
set_tests_properties(interactive_session PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
