// instmsg [argument 1 [argument 2]]
#include "instmsg/instmsg.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::set_program_argv0(argv[0]);
  platform::platform_exit(instmsg_main(argc, argv));
}
