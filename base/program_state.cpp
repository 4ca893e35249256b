/*
 * Start-up and reset both assign from one function, so they agree.
 */
#include "base/program_state.h"

namespace {
ProgramState start_values() {
  ProgramState state{};
  // Zeroing alone would leave 0, "none".
  state.route_state = -1;
  return state;
}
}  // namespace

ProgramState program = start_values();

void reset_program_state() { program = start_values(); }
