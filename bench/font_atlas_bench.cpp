// The font atlas: building it at start (the interface's own characters and the icons in every
// family and size) and adding a script a frame meets to an atlas already built, each with the
// texture data the renderer uploads. Goal: adding a script costs less than one frame at 60 Hz
// (16.7 ms); it is reported beside the start-up build, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "ui/toolkit/fonts.hpp"

namespace {

using vestrel::ui::Fonts;

void upload_data(Fonts& fonts) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  fonts.atlas().GetTexDataAsRGBA32(&pixels, &width, &height);
  benchmark::DoNotOptimize(pixels);
}

void BM_BuildAtlasAtStart(benchmark::State& state) {
  for (auto _ : state) {
    Fonts fonts;
    upload_data(fonts);
  }
}
BENCHMARK(BM_BuildAtlasAtStart)->Unit(benchmark::kMillisecond)->Iterations(10);

void add_script(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = std::make_unique<Fonts>();
    upload_data(*fonts);
    state.ResumeTiming();
    fonts->note(text);
    fonts->refresh();
    upload_data(*fonts);
    state.PauseTiming();
    fonts.reset();
    state.ResumeTiming();
  }
}

void BM_AddScript_Cyrillic(benchmark::State& state) { add_script(state, "Яндекс"); }
BENCHMARK(BM_AddScript_Cyrillic)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AddScript_Greek(benchmark::State& state) { add_script(state, "Ελληνικά"); }
BENCHMARK(BM_AddScript_Greek)->Unit(benchmark::kMillisecond)->Iterations(10);

// A face beyond the text face is looked up, mapped and merged into every size.
void BM_AddScript_Japanese(benchmark::State& state) { add_script(state, "日本語テキスト"); }
BENCHMARK(BM_AddScript_Japanese)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
