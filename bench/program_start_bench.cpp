// Cold start of the program to its first frame on screen: `vestrel --startup-timing` is started
// (fork + exec) with an empty data folder and timed until it reports the first buffer swap, beside
// the bare start of an SDL3 window with an OpenGL 3.3 context that clears and swaps once (this
// program re-started with --bare-window) as the baseline. Goal: under 300 ms. Needs an X server
// (run under xvfb-run); the sign-in backend address is a closed loopback port.
#include <benchmark/benchmark.h>
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bare_window.hpp"
#include "child_process.hpp"

namespace {

using vestrel::bench::Child;
using Clock = std::chrono::steady_clock;

int bare_window() {
  SDL_Window* window = vestrel::bench::open_bare_window();
  if (window == nullptr) return 1;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
  vestrel::bench::draw_bare_frame(window);
  std::fprintf(stderr, "bare: first frame drawn\n");
  std::fflush(stderr);
  for (;;) {
    if (SDL_WaitEventTimeout(&event, 100) && event.type == SDL_EVENT_QUIT) break;
  }
  SDL_Quit();
  return 0;
}

bool have_display(benchmark::State& state) {
  if (std::getenv("DISPLAY") != nullptr) return true;
  state.SkipWithError("no X server: run under xvfb-run");
  return false;
}

// One start per iteration, timed from just before the fork to the reported first frame.
template <class Start>
void time_starts(benchmark::State& state, Start start) {
  for (auto _ : state) {
    const auto data = vestrel::bench::fresh_data_dir();
    const auto begun = Clock::now();
    Child child = start(data);
    const auto line = child.wait_for_line("first frame drawn");
    const std::chrono::duration<double> elapsed = Clock::now() - begun;
    child.stop();
    std::filesystem::remove_all(data);
    if (!line) {
      state.SkipWithError("the child did not report its first frame");
      return;
    }
    state.SetIterationTime(elapsed.count());
  }
}

void BM_BareWindowStart(benchmark::State& state) {
  if (!have_display(state)) return;
  time_starts(state, [](const std::string&) { return Child::exec({"/proc/self/exe", "--bare-window"}, {}); });
}
BENCHMARK(BM_BareWindowStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_ProgramStart(benchmark::State& state) {
  if (!have_display(state)) return;
  time_starts(state, [](const std::string& data) {
    return Child::exec({VESTREL_PROGRAM, "--startup-timing"},
                       {"VESTREL_DATA_DIR=" + data, "VESTREL_SUPABASE_URL=http://127.0.0.1:9",
                        "VESTREL_SUPABASE_ANON_KEY=bench"});
  });
}
BENCHMARK(BM_ProgramStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bare_window();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
