// The screen and menu files, one damaged, under a session that shows each:
// logo and working screens, key help, both help pages, the state list and
// the batch screen, in both editions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/scripted_keys.h"

namespace {

using namespace scripted_keys;

std::string edition_config(int16_t edition) {
  std::string bytes = fuzz::original("wayline.cfg");
  bytes[2] = static_cast<char>(edition);
  bytes[3] = 0;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::prepare_tree();
  const fuzz::Damage damage = fuzz::decode_damage(
      {"wyllogo1.scr", "wyllogo2.scr", "wayline0.scr", "wayline1.scr", "wayline2.scr",
       "wylkey.mnu", "wylhlp1.mnu", "wylhlp2.mnu", "batch.mnu", "geocode.stn"},
      data, size);
  fuzz::write_installed(damage.name, damage.bytes);
  const std::string session = "\rp" + kF1 + kPgDn + kPgDn + kEsc + kF3 + kDown + kPgDn + kEsc +
                              kF6 + kF1 + kPgDn + kEsc + kEsc + kEsc + kF2 + "y";
  fuzz::write_installed("wayline.cfg", edition_config(2));
  fuzz::run_interactive_program(session);
  fuzz::write_installed("wayline.cfg", edition_config(1));
  fuzz::run_interactive_program(session);
  fuzz::restore("wayline.cfg");
  fuzz::restore(damage.name);
  return 0;
}
