#include "filejoin/filejoin.h"

#include <cstdio>
#include <string>

#include "filejoin/join_screen.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dos_files.h"

namespace {

constexpr int kJoinFailed = 1;
constexpr int kWhite = 15;
constexpr int kGrey = 7;
constexpr int kBlack = 0;
constexpr int kFieldCol = 43;
constexpr int kFieldWidth = 30;
constexpr int kErrorCol = 66;
constexpr int kLastRow = 25;

// The one transfer buffer of the joiner.
uint8_t chunk[kChunkBytes];

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A name in the 30-column field: upper case, a line feed as a blank, padded.
void show_name_field(const std::string& name, int row) {
  char field[kFieldWidth + 1];
  for (int i = 0; i < kFieldWidth; ++i) {
    char c = i < static_cast<int>(name.size()) ? name[i] : ' ';
    if (c == '\n' || c == '\0') c = ' ';
    field[i] = upper(c);
  }
  field[kFieldWidth] = '\0';
  joiner::write_text(field, kGrey, kBlack, row, kFieldCol);
}

void finish() { joiner::set_cursor(24, 1); }

// An error line on the screen; where standard output is not a terminal, the
// whole message on standard error as well, with the name it concerns (the
// screen shows only what fits before column 80).
int fail(const char* message, const std::string& name, int row) {
  joiner::error_line(message, kGrey, kBlack, row, kErrorCol);
  if (platform::tell_standard_error())
    platform::error_write(std::string("filejoin: ") + message + ": " + name + "\n");
  finish();
  return kJoinFailed;
}

void hide_cursor() { joiner::set_cursor(0, 0); }

// Rows below the screen (part 20 on) reuse the last row.
int part_row(int k) { return k + 6 < kLastRow ? k + 6 : kLastRow; }

}  // namespace

std::string part_base(const std::string& part_arg) {
  return part_arg.substr(0, part_arg.find('.'));
}

std::string part_name(const std::string& base, int k) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%2d", k);
  for (char* p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') *p = '0';
  }
  return base + "." + digits;
}

int filejoin_main(int argc, const char* const* argv) {
  joiner::clear_screen(0);
  if (argc != 3) {
    joiner::error_line("Invalid number of parameters...", kWhite, kBlack, 5, 5);
    joiner::write_text("Parameter 1 is the name of the file to be joined", kGrey, kBlack, 7, 8);
    joiner::write_text("Parameter 2 is the file name of the split input files", kGrey, kBlack,
                       8, 8);
    finish();
    if (platform::tell_standard_error())
      platform::error_write(
          "filejoin: Invalid number of parameters...\n"
          "Try 'filejoin --help' for more information.\n");
    return platform::kExitUsage;
  }

  const std::string output_arg = argv[1];
  joiner::write_text("Initializing file: ", kWhite, kBlack, 5, 24);
  show_name_field(output_arg, 5);
  hide_cursor();
  const int output = platform::dos_create(output_arg.substr(0, kOutputNameLimit));
  if (output < 0) return fail("File not found", output_arg.substr(0, kOutputNameLimit), 5);

  const std::string base = part_base(argv[2]);
  int status = 0;
  for (int k = 1;; ++k) {
    const int row = part_row(k);
    joiner::write_text("File part   : ", kGrey, kBlack, row, 29);
    if (k > kMaxParts) {
      // A full part 99 leaves no name for a further part.
      show_name_field("", row);
      hide_cursor();
      status = fail("Invalid file name", base + ".100", row);
      break;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%2d", k);
    joiner::write_text(number, kWhite, kBlack, row, 39);
    const std::string name = part_name(base, k);
    show_name_field(name, row);
    hide_cursor();
    const int part = platform::dos_open_read(name);
    if (part < 0) {
      status = fail("Invalid file name", name, row);
      break;
    }

    int32_t total = 0;
    int32_t n = 0;
    const char* failure = nullptr;
    while (total < kPartBytes) {
      n = platform::dos_read(part, chunk, kChunkBytes);
      if (n < 0) {
        // Nothing of a failed read reaches the output.
        failure = "Bad read";
        break;
      }
      total += n;
      // A short write (a full disk) would leave a damaged file that looks
      // complete: the join stops and says so.
      if (platform::dos_write(output, chunk, static_cast<uint32_t>(n)) != n) {
        failure = "No space";
        break;
      }
      if (n < kChunkBytes) break;
    }
    platform::dos_close(part);
    if (failure != nullptr) {
      // Both messages fit the eight columns the error line leaves before column 80.
      status = fail(failure, name, row);
      break;
    }
    if (n < kChunkBytes) break;   // the last part
  }
  platform::dos_close(output);
  if (status == 0) finish();
  return status;
}
