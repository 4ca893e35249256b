// The routing program.
#include <cstdlib>

#include "app/startup.h"
#include "base/messages.h"
#include "platform/command_line.h"

namespace {

constexpr platform::ProgramUsage kUsage{
    "wayline",
    "wayline [p|s]\n"
    "       wayline p|s JOB\n"
    "Highway routes and mileages in the contiguous United States.\n"
    "\n"
    "  wayline          the interactive program; it asks for the route type\n"
    "  wayline p        the interactive program with practical routes (s: shortest)\n"
    "  wayline p JOB    a batch job: routes every record of JOB.in (columns in JOB.fmt)\n"
    "                   and writes JOB.out, JOB.mil, JOB.sta, JOB.tot and JOB.err\n"
    "\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "The interactive program needs a terminal of at least 80 x 25. See wayline(1)\n"
    "for the job files, the keys, the environment variables and the exit statuses.\n"};

}   // namespace

int main(int argc, char** argv) {
  platform::take_standard_options(argc, argv, kUsage);
  // Every setting is checked before the work begins, whatever the mode.
  platform::numeric_setting(platform::kThreadsVariable, 0);
  platform::numeric_setting(platform::kEquipmentVariable, 0);
  // Whatever ends the process (a keyboard input that ran out included), no
  // scratch file outlives the run.
  std::atexit(delete_scratch_files);
  start_program(argc, argv);
}
