// The glyph atlas: its start (the fonts' metrics, the missing-glyph boxes and the ellipsis), and
// adding characters as frames meet them in one font, with the rows the renderer then uploads.
// Goals: adding 1,000 CJK characters costs at most 12 times adding 100 (it grows with what is
// added, not with the atlas), and 5,000 CJK characters take at most 64 MB more than the empty
// atlas (the counters rss_growth_mb and atlas_mb).
#include <benchmark/benchmark.h>

#include <imgui_internal.h>

#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "ui/toolkit/fonts.hpp"

namespace {

using vestrel::ui::Fonts;

std::string ideographs(unsigned first, int count) {
  std::string text;
  char utf8[5];
  for (int i = 0; i < count; ++i) text += ImTextCharToUtf8(utf8, first + static_cast<unsigned>(i));
  return text;
}

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_AtlasAtStart(benchmark::State& state) {
  for (auto _ : state) {
    Fonts fonts;
    benchmark::DoNotOptimize(fonts.take_texture_change());
  }
}
BENCHMARK(BM_AtlasAtStart)->Unit(benchmark::kMillisecond)->Iterations(10);

// `state.range(0)` distinct CJK ideographs met in the body font and baked, on an atlas that
// already holds some (the characters of an earlier frame).
void BM_AddCjkCharacters(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const std::string earlier = ideographs(0x9000, 200);
  const std::string added = ideographs(0x4E00, count);
  long rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = std::make_unique<Fonts>();
    fonts->meet(fonts->body(), earlier);
    fonts->refresh();
    (void)fonts->take_texture_change();
    state.ResumeTiming();
    fonts->meet(fonts->body(), added);
    fonts->refresh();
    const auto change = fonts->take_texture_change();
    rows += change.whole ? fonts->atlas().TexHeight : change.end_row - change.first_row;
    state.PauseTiming();
    fonts.reset();
    state.ResumeTiming();
  }
  state.counters["uploaded_rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AddCjkCharacters)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The memory 5,000 distinct CJK characters take in the body font.
void BM_MemoryOf5000CjkCharacters(benchmark::State& state) {
  double growth = 0.0;
  double atlas_mb = 0.0;
  for (auto _ : state) {
    Fonts fonts;
    const double empty = resident_mb();
    fonts.meet(fonts.body(), ideographs(0x4E00, 5000));
    fonts.refresh();
    growth = resident_mb() - empty;
    atlas_mb = static_cast<double>(fonts.atlas().TexWidth) * fonts.atlas().TexHeight / (1024.0 * 1024.0);
  }
  state.counters["rss_growth_mb"] = growth;
  state.counters["atlas_mb"] = atlas_mb;
}
BENCHMARK(BM_MemoryOf5000CjkCharacters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
