target_sources(wlinteractive PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stop_keys.cpp)
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/stop_keys_test.cpp)
# The program in tmux at 80 x 25, against this build's installed data set
# (skipped while the data set is not installed).
foreach(session route batch edition1)
  add_test(NAME wayline_tmux.session_${session}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/route_session_tmux.sh ${WAYLINE_DRIVE} ${session})
  set_tests_properties(wayline_tmux.session_${session} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endforeach()
