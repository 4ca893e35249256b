// The interactive mode: logo, route type, working screen and main loop.
#pragma once
#include <cstdint>

void run_interactive(int word_count, char** words);
void invalidate_route();
void redraw_stop_list();
