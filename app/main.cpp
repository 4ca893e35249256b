// The routing program.
#include <cstdlib>

#include "app/startup.h"
#include "base/messages.h"

int main(int argc, char** argv) {
  // Whatever ends the process (a keyboard input that ran out included), no
  // scratch file outlives the run.
  std::atexit(delete_scratch_files);
  start_program(argc, argv);
}
