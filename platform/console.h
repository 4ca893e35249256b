// The DOS console: key bytes in, standard output out.
#pragma once
#include <cstddef>
#include <string_view>

namespace platform {

// Interrupt 21h function 07h: one key byte, waiting for it, without echo.
// An extended key arrives as 0 followed by its scan code (F1-F10 59-68,
// Home 71, Up 72, PgUp 73, Left 75, Right 77, End 79, Down 80, PgDn 81,
// Ins 82, Del 83); Enter 13, Esc 27, Backspace 8, Tab 9.
int console_read_key();
// Ctrl-C (byte 3, not a scan code) read by console_read_key calls the
// handler first, which may end the program; when it returns, the read
// answers an extended key of scan code 0, which nothing acts on, and Ctrl-C
// is gone. Keys read inside the handler are plain keys. Null: none.
void set_interrupt_handler(void (*handler)());
// Function 0Bh: is a key byte waiting? Looks without consuming it.
bool console_key_waiting();
// Whether no key can come any more: keys read from standard input (no
// terminal) that has ended. A key read then ends the program with
// kExitNoTerminal (platform/command_line.h).
bool console_input_ended();

// Standard output. While the terminal is in use this is the DOS teletype:
// the text lands in video memory at the BIOS cursor (a line feed goes to the
// start of the next row, the screen scrolls at the bottom, the bell rings).
// Otherwise (command-line batch job, before any screen use) it is the host's
// standard output, unchanged but for the bell, which goes only to a terminal.
void console_write(std::string_view text);
void console_flush();

// Whether standard output is the screen, the DOS console's teletype into
// video memory, which the terminal shows.
bool console_shows_screen();
// Whether the host's standard output or standard error is a terminal (under
// the test doubles: as set, a terminal and not one unless told otherwise).
bool stdout_is_terminal();
bool stderr_is_terminal();
// Whether what the screen or standard output tells must go to standard error
// as well: standard output is not a terminal (a script reads it), and
// standard error is not the terminal the screen is drawn on.
bool tell_standard_error();
// The host's standard error, written at once (captured under the doubles).
void error_write(std::string_view text);

// The warning tone: there is no PC speaker, so the terminal bell.
void speaker_tone(unsigned hertz, unsigned milliseconds);
// Millisecond delays sleep (after presenting the screen).
void delay_ms(unsigned milliseconds);

}  // namespace platform
