// The printer device "LPT1". It behaves as a printer does: what each print
// step sends follows what the steps before it sent.
//
//   WAYLINE_LPT1 set    that host path (a device, or a file appended to)
//   else, "lp" on PATH  the system's print spooler: output is gathered and
//                       handed to "lp" one page at a time (up to each form
//                       feed), and what is left at the end of the run as a
//                       last job
//   else                the file LPT1.TXT in the current directory, appended to
#pragma once
#include <string>

namespace platform {

enum class PrinterRoute { setting, spooler, file };

// Where print steps go now (the environment is read each time).
PrinterRoute printer_route();
// The name the output goes to: the setting, "lp", or "LPT1.TXT".
std::string printer_destination();
// Opens the printer for one print step (write, append); -1 when it cannot
// be used.
int open_printer_device();
// A print step has ended (its handle is closed): hands every finished page
// to the spooler. False when the spooler refused a page.
bool printer_step_done();
// Hands what is left to the spooler as a last job and forgets the spool;
// called at the end of the program (and by tests). False as above.
bool printer_end_run();

}  // namespace platform
