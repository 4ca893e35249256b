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
// Function 0Bh: is a key byte waiting? Looks without consuming it.
bool console_key_waiting();

// Standard output. While the terminal is in use this is the DOS teletype:
// the text lands in video memory at the BIOS cursor (a line feed goes to the
// start of the next row, the screen scrolls at the bottom, the bell rings).
// Otherwise (command-line batch job, before any screen use) it is the host's
// standard output, unchanged.
void console_write(std::string_view text);
void console_flush();

// The warning tone: there is no PC speaker, so the terminal bell.
void speaker_tone(unsigned hertz, unsigned milliseconds);
// Millisecond delays sleep (after presenting the screen).
void delay_ms(unsigned milliseconds);

}  // namespace platform
