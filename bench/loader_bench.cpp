// Whole-file loading of a network-sized file, and the video primitives a
// screen redraw is made of.
#include <benchmark/benchmark.h>

#include <string>

#include "base/program_state.h"
#include "platform/test_doubles.h"
#include "platform/test_files.h"
#include "screen/video.h"
#include "storage/loader.h"

namespace {

// The file is written once, before the timed loop, so a pass measures just the load and the
// release. far_free belongs inside the loop, since each load hands over a block that the caller
// must free.
void BM_LoadFile(benchmark::State& state) {
  const test_files::TempDir temp_dir;
  const std::string& dir = temp_dir.path;
  const auto length = static_cast<size_t>(state.range(0));
  test_files::write_file(dir + "/service.lks", std::string(length, 'x'));
  for (auto _ : state) {
    uint32_t size = 0;
    uint8_t* block = load_file("", dir.c_str(), "service", ".lks", &size);
    benchmark::DoNotOptimize(block);
    far_free(block);
  }
  // Passes times file size turns the report into a throughput, so the 4096-byte run and the 1 <<
  // 20 (1048576-byte) run can be compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LoadFile)->Arg(4096)->Arg(262144)->Arg(1 << 20);

void BM_FullScreenOfText(benchmark::State& state) {
  platform::use_test_doubles();
  screen_init();
  const std::string line(80, 'w');
  for (auto _ : state) {
    clear_screen(1);
    // 25 rows of 80 characters make 2000 characters a pass.
    for (int16_t row = 0; row < 25; ++row) put_text(line.c_str(), 14, 1, row, 0);
    draw_box(15, 1, 2, 10, 20, 70, 2);
  }
}
BENCHMARK(BM_FullScreenOfText);

}  // namespace
