#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/startup.h"
#include "base/program_state.h"
#include "places/places.h"
#include "platform/test_doubles.h"
#include "reports/printing.h"
#include "reports/report_files.h"
#include "routing/network.h"
#include "routing/route_search.h"
#include "storage/loader.h"
#include "tests/scripted_keys.h"

namespace fuzz {

namespace {

std::string root;
std::string dir;
std::string work;
std::map<std::string, std::string> shipped;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string make_temp(const char* what) {
  std::string pattern = (std::filesystem::temp_directory_path() / what).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

uint32_t offset_at(const uint8_t* data) {
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
         static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

}  // namespace

void prepare_tree() {
  if (!root.empty()) return;
  root = make_temp("wayline-fuzz-drive");
  dir = root + "/wayline/";
  std::filesystem::copy(std::string(WAYLINE_FUZZ_DRIVE) + "/wayline", root + "/wayline",
                        std::filesystem::copy_options::recursive);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    shipped[entry.path().filename().string()] = read_all(entry.path().string());
  ::setenv("WAYLINE_DRIVE", root.c_str(), 1);
  // A batch job on the calling thread: the end of the program under the test
  // doubles (an exception) must come back to the fuzz run, not a thread.
  ::setenv("WAYLINE_THREADS", "1", 1);
  work = make_temp("wayline-fuzz-work");
  std::filesystem::current_path(work);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove_all(work, ignored);
  });
}

const std::string& tree_dir() { return dir; }

const std::string& original(const std::string& name) { return shipped[name]; }

Damage decode_damage(const std::vector<std::string>& names, const uint8_t* data, size_t size) {
  Damage damage;
  if (names.empty()) return damage;
  damage.name = names[size > 0 ? data[0] % names.size() : 0];
  damage.bytes = original(damage.name);
  if (size < 6) return damage;
  const int how = data[1] % 5;
  const size_t offset = offset_at(data + 2) % (damage.bytes.size() + 1);
  const std::string payload(reinterpret_cast<const char*>(data + 6), size - 6);
  switch (how) {
    case 0:
      damage.bytes.replace(offset, payload.size(), payload);
      break;
    case 1:
      damage.bytes.resize(offset);
      break;
    case 2:
      damage.bytes += payload;
      break;
    case 3:
      damage.bytes = payload;
      break;
    default:
      for (size_t i = offset; i < damage.bytes.size(); ++i) damage.bytes[i] = '\xff';
      break;
  }
  return damage;
}

void write_installed(const std::string& name, const std::string& bytes) {
  write_all(dir + name, bytes);
}

void restore(const std::string& name) { write_installed(name, original(name)); }

int until_exit(const std::function<void()>& work_to_do) {
  try {
    work_to_do();
  } catch (const platform::ProgramExit& exit) {
    return exit.status;
  }
  return -1;
}

void unload_program() {
  report_end();
  free_network();
  close_place_files();
  far_free(program.key_help);
  program.key_help = nullptr;
  default_search.tree_origin = 0;
  log_lines = 0;
  log_gap = 0;
  print_title = nullptr;
  reset_program_state();
}

void start_up(bool batch_job) {
  program.batch_mode = batch_job ? 1 : 0;
  // The program's own directory is the tree's, as for an installed copy.
  set_program_location(dir + "wayline");
  read_configuration();
  open_run_files();
}

uint16_t lookup(const char* text) {
  std::snprintf(program.line_buffer, sizeof program.line_buffer, "%s", text);
  return find_place(program.line_buffer);
}

void run_interactive_program(const std::string& keys) {
  platform::use_test_doubles();
  unload_program();
  // After the keys of the input, the operator leaves whatever is open and
  // ends the program, so that most runs end as a real session does, with
  // what they allocated freed, rather than inside a loop waiting for a key.
  std::string session = keys;
  using namespace scripted_keys;
  for (int i = 0; i < 3; ++i) session += kEsc + kEsc + kEsc + kEsc + kF2 + "y";
  platform::script_keys(session);
  until_exit([] {
    start_up(false);
    run_selected_mode(0, nullptr);
    end_program(true);
  });
  unload_program();
}

void run_batch_program(const std::string& route_letter, const std::string& job_name) {
  platform::use_test_doubles();
  unload_program();
  std::string letter = route_letter, name = job_name;
  char* words[] = {letter.data(), name.data(), nullptr};
  until_exit([&] {
    start_up(true);
    run_selected_mode(2, words);
    end_program(false);
  });
  unload_program();
}

void write_work_file(const std::string& name, const std::string& bytes) {
  write_all(work + "/" + name, bytes);
}

}  // namespace fuzz
