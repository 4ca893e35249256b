// The routing program.
#include "config/startup.h"

int main(int argc, char** argv) { start_program(argc, argv); }
