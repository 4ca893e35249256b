// Start and end of the routing program.
#pragma once
#include <string>

// The whole run: where the program lies, the configuration file, the place
// files, the batch job or the interactive mode, the closing line and the
// deletion of the scratch files. argv[0] is the program's name; with two or
// more further words the run is a batch job. Never returns.
[[noreturn]] void start_program(int argc, char** argv);

// Splits the program's own path into program_drive and program_dir (the
// directory keeps its trailing separator; both empty when absent).
void set_program_location(const std::string& path);
// Loads "\wayline\wayline.cfg" (fatal errors 1-3 from the loader, 4 for a
// file that is not 32 bytes long) into ProgramState.
void read_configuration();
// The files that stay open for the whole run: the place files, checked
// against the network when one is loaded already.
void open_run_files();
// Runs the batch job (batch_mode 1) or the interactive mode with the words
// after the program's name.
void run_selected_mode(int word_count, char** words);
// The end of a run: after the interactive mode the screen is cleared and
// the closing line written; in both modes the scratch files are deleted.
[[noreturn]] void end_program(bool interactive);
