// The interactive mode: logo, route type, working screen and main loop.
#pragma once
#include <cstdint>

void run_interactive(int word_count, char** words);
void invalidate_route();
void redraw_stop_list();
// The end of the interactive mode, however it is left: a started page of
// the mileage log is ejected.
void end_interactive();
// Ctrl-C anywhere: the exit question of the edition over whatever the screen
// shows; true after Y, else the screen as it was.
bool confirm_exit_anywhere();
