// filejoin output-name part-name
#include "filejoin/filejoin.h"
#include "platform/command_line.h"
#include "platform/system.h"

namespace {

constexpr platform::ProgramUsage kUsage{
    "filejoin",
    "filejoin OUTPUT PARTS\n"
    "Rebuilds the file OUTPUT from the numbered parts of a file split over\n"
    "diskettes: PARTS up to its first full stop, then .01, .02 ... in turn. Every\n"
    "part but the last holds 90000 bytes; a shorter one is the last. The\n"
    "installation procedure runs it; it shows each part on the screen.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 the file is joined; 1 it is not (OUTPUT cannot be created, a\n"
    "part cannot be opened or read, a write failed: the message names it, on\n"
    "standard error when standard output is not a terminal); 2 not two arguments,\n"
    "or an option not understood.\n"};

}   // namespace

int main(int argc, char** argv) {
  platform::take_standard_options(argc, argv, kUsage);
  platform::set_program_argv0(argv[0]);
  platform::platform_exit(filejoin_main(argc, argv));
}
