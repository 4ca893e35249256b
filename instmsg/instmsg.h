// instmsg: paints the screens of the installation procedure and reports the
// key the user pressed.
//
//   instmsg                 the banner; the cursor is left at row 6, column 1
//   instmsg N               message N (1 no drive letter, 2 installation
//                           complete, any other none), then waits for a key;
//                           the exit code is the key's first byte (0 for an
//                           extended key, whose scan code is left unread)
//   instmsg OUT IN          take out diskette OUT, put in IN; waits for a key
//                           and clears the screen
//   instmsg A B C ...       clears the screen
#pragma once

// The single argument as a decimal number: leading blanks and a sign, digits
// up to the first non-digit; no digits give 0. Far too many digits saturate.
int instmsg_number(const char* text);

// The whole program; returns its exit code.
int instmsg_main(int argc, const char* const* argv);
