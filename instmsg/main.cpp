// instmsg [argument 1 [argument 2]]
#include "instmsg/instmsg.h"
#include "platform/command_line.h"
#include "platform/system.h"

namespace {

constexpr platform::ProgramUsage kUsage{
    "instmsg",
    "instmsg [N | OUT IN | A B C]\n"
    "Paints the screens of the installation procedure.\n"
    "\n"
    "  instmsg          the banner\n"
    "  instmsg N        the banner and message N (1: no drive letter given,\n"
    "                   2: installation complete), then waits for a key\n"
    "  instmsg OUT IN   the prompt to take out diskette OUT and put in IN; waits\n"
    "                   for a key, then clears the screen\n"
    "  instmsg A B C    clears the screen\n"
    "\n"
    "  -h, --help       this text\n"
    "  --version        the version\n"
    "\n"
    "Exit status: with one argument, the code of the key pressed (0 for a function\n"
    "or cursor key, 27 Esc, 13 Enter; 3 also when no key can be read: the input\n"
    "ended, or the terminal was left at its too-small notice); otherwise 0, or 3\n"
    "as above; 2 for an option not understood.\n"};

}   // namespace

int main(int argc, char** argv) {
  platform::take_standard_options(argc, argv, kUsage);
  platform::numeric_setting(platform::kEquipmentVariable, 0);
  platform::set_program_argv0(argv[0]);
  platform::platform_exit(instmsg_main(argc, argv));
}
