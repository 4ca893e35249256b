// The data set installed in this build's drive, loaded once for a benchmark
// as a batch job's start-up loads it: edition 1 (no leg records), batch mode,
// the practical network with every file but the route numbers.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/program_state.h"
#include "places/places.h"
#include "platform/dos_files.h"
#include "routing/network.h"

// False, with nothing loaded, when the data set is not installed there.
inline bool load_installed_data() {
  static int loaded = -1;
  if (loaded >= 0) return loaded == 1;
  const std::string root = WAYLINE_DRIVE_DIR;
  const std::string dir = root + "/wayline/";
  loaded = platform::dos_exists(dir + "service.nds") && platform::dos_exists(dir + "geocode.alp");
  if (loaded == 0) return false;
  setenv("WAYLINE_DRIVE", root.c_str(), 1);
  reset_program_state();
  program.edition = 1;
  program.batch_mode = 1;
  std::snprintf(program.program_dir, sizeof program.program_dir, "%s", dir.c_str());
  std::snprintf(program.network_name, sizeof program.network_name, "%s", "service");
  open_place_files(program.colours);
  load_network(63);
  alloc_search_arrays();
  return true;
}
