#include "instmsg/instmsg.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/console.h"
#include "screen/video.h"

namespace {

constexpr int16_t kWhite = 15;
constexpr int16_t kGrey = 7;
constexpr int16_t kBlack = 0;
constexpr int16_t kGreyOnBlack = -7;   // window colour: attribute 7

// The notice at the left of the banner, columns 1-19.
constexpr char kNotice[] = "Highway Mileage Kit";
static_assert(sizeof kNotice - 1 == 19);

void paint_banner() {
  char line[80];
  std::memset(line, 0xCD, 79);
  line[0] = static_cast<char>(0xC9);
  line[78] = static_cast<char>(0xBB);
  line[79] = '\0';
  put_text(line, kWhite, kBlack, 0, 0);
  line[0] = static_cast<char>(0xC8);
  line[78] = static_cast<char>(0xBC);
  put_text(line, kWhite, kBlack, 2, 0);

  std::memset(line, ' ', 79);
  line[0] = static_cast<char>(0xBA);
  line[78] = static_cast<char>(0xBA);
  std::memcpy(line + 1, kNotice, sizeof kNotice - 1);
  std::memcpy(line + 32, "Wayline Installation", 20);
  const std::string version = std::string("Version ") + platform::kProductVersion;
  std::memcpy(line + 65, version.data(), version.size() < 13 ? version.size() : 13);
  put_text(line, kWhite, kBlack, 1, 0);
}

// The wait line at the bottom, then one key byte.
int wait_for_key() {
  put_text("                           Hit any key to continue...                           ",
           kWhite, kBlack, 24, 0);
  hide_cursor();
  return platform::console_read_key();
}

void show_drive_letter_error() {
  show_error_line("You must specify the letter of the drive to install Wayline on.", kGrey,
                  kBlack, 7, 4);
  put_text("For example, to install Wayline on the C-drive, enter:", kGrey, kBlack, 8, 11);
  put_text("a:install c", kWhite, kBlack, 10, 33);
}

void show_completion() {
  put_text("Wayline installation procedure complete.", kGrey, kBlack, 7, 18);
  put_text("Remove the final installation diskette.", kGrey, kBlack, 9, 19);
  put_text("Make sure that your CONFIG.SYS file contains the line:", kWhite, kBlack, 12, 12);
  put_text("                 FILES = 15", kWhite, kBlack, 14, 17);
  put_text("Enter WAYLINE to run the package.", kGrey, kBlack, 18, 22);
}

void show_diskette_change(const char* take_out, const char* put_in) {
  put_text("Step      Instructions                                                     ", kGrey,
           kBlack, 7, 4);
  put_text("____      ___________________________________________________________      ", kGrey,
           kBlack, 8, 4);
  put_text(" 1.       Remove Wayline installation diskette  .                        ", kGrey,
           kBlack, 10, 4);
  put_text(" 2.       Insert Wayline installation diskette   in floppy drive.        ", kGrey,
           kBlack, 12, 4);
  put_text(take_out, kGrey, kBlack, 10, 51);
  put_text(put_in, kGrey, kBlack, 12, 51);
}

}  // namespace

int instmsg_number(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value < static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int instmsg_main(int argc, const char* const* argv) {
  screen_init();
  clear_screen(kGreyOnBlack);
  paint_banner();
  set_cursor(6, 1);

  const int arguments = argc - 1;
  if (arguments <= 0) return 0;
  if (arguments == 1) {
    switch (instmsg_number(argv[1])) {
      case 1:
        show_drive_letter_error();
        break;
      case 2:
        show_completion();
        break;
      default:
        break;
    }
    return wait_for_key();
  }
  if (arguments == 2) {
    show_diskette_change(argv[1], argv[2]);
    wait_for_key();
    clear_screen(kGreyOnBlack);
    return 0;
  }
  clear_screen(kGreyOnBlack);
  return 0;
}
