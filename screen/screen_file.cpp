// Screen files: a whole 80 x 25 picture drawn in one colour pair.
#include "screen/screen_file.h"

#include <cstring>

#include "screen/video.h"
#include "storage/loader.h"

void show_screen_file(int16_t fg, int16_t bg, const char* name, const char* extension) {
  uint32_t size = 0;
  uint8_t* file = load_file("", "\\wayline", name, extension, &size);
  // A short file shows its missing cells as blanks instead of whatever lies
  // beyond the loaded block.
  uint8_t picture[kScreenFileSize];
  std::memset(picture, ' ', sizeof picture);
  std::memcpy(picture, file, size < kScreenFileSize ? size : kScreenFileSize);
  far_free(file);
  put_block(picture, fg, bg, 0, 0, 24, 79);
}
