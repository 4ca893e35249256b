// filejoin output-name part-name
#include "filejoin/filejoin.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::set_program_argv0(argv[0]);
  platform::platform_exit(filejoin_main(argc, argv));
}
