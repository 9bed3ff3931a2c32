// CPU time of a whole idle window process over 30 s (user + system, every thread, from /proc),
// reported as a share of one core:
// - the window showing an unlocked vault of 50 accounts, unfocused (goal: under 0.5%) and
//   focused (33 ms frames: reported), run in a child of this program through the program's own
//   window loop, application object and theme; the vault is put in place directly, without the
//   sign-in screens and without the worker thread;
// - the real program `vestrel` on its first screen (no session), worker and listener running;
// - as the baseline, a bare SDL3 + OpenGL 3.3 window redrawn at the same cadence.
// Needs an X server (run under xvfb-run). Without a window manager the new window has the focus;
// for the unfocused runs it is taken away once the child has drawn.
#include <benchmark/benchmark.h>
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/shared_ui_state.hpp"
#include "bare_window.hpp"
#include "base/random.hpp"
#include "child_process.hpp"
#include "core/vault/open_vault.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/shell/app_window.hpp"
#include "ui/shell/desktop_theme.hpp"
#include "ui/shell/idle_time.hpp"
#include "ui/shell/window_loop.hpp"
#include "ui/toolkit/fonts.hpp"

// Last: its macros (Status, None, ...) would clash with the names above.
#include <X11/Xlib.h>

namespace {

using namespace vestrel;
using vestrel::bench::Child;

constexpr auto kWarmUp = std::chrono::seconds(3);
constexpr auto kMeasured = std::chrono::seconds(30);

bool have_display(benchmark::State& state) {
  if (std::getenv("DISPLAY") != nullptr) return true;
  state.SkipWithError("no X server: run under xvfb-run");
  return false;
}

// Without a window manager a newly shown window takes the keyboard focus; for the unfocused runs
// it is taken away again (to no window) once the child has drawn.
bool take_focus_away() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  XCloseDisplay(display);
  return true;
}

void report_first_frame() {
  std::fprintf(stderr, "first frame drawn\n");
  std::fflush(stderr);
}

// Waits for the child's first frame, lets it settle, then measures its CPU share.
void measure(benchmark::State& state, Child child, bool focused) {
  if (!child.wait_for_line("first frame drawn")) {
    state.SkipWithError("the child did not draw");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (!focused && !take_focus_away()) {
    state.SkipWithError("the X server did not answer");
    return;
  }
  std::this_thread::sleep_for(kWarmUp);
  const auto before = child.cpu_time();
  std::this_thread::sleep_for(kMeasured);
  const auto used = child.cpu_time() - before;
  child.stop();
  state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
  state.counters["cpu_percent"] = 100.0 * used.count() / std::chrono::duration<double>(kMeasured).count();
}

int bare_window(bool focused) {
  SDL_Window* window = vestrel::bench::open_bare_window();
  if (window == nullptr) return 1;
  const int interval = focused ? 33 : 1000;
  for (bool first = true;; first = false) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, interval)) {
      do {
        if (event.type == SDL_EVENT_QUIT) return 0;
      } while (SDL_PollEvent(&event));
    }
    vestrel::bench::draw_bare_frame(window);
    if (first) report_first_frame();
  }
}

AccountDraft sample_draft(std::size_t i) {
  return AccountDraft{"Service " + std::to_string(i), "user" + std::to_string(i) + "@example.com",
                      SecretBytes(20, static_cast<std::uint8_t>(i)), {"example.com"}, 6, 30, OtpAlgorithm::Sha1};
}

int unlocked_window() {
  ui::Fonts fonts;
  ui::Ui ui(fonts);
  std::string error;
  auto window = ui::AppWindow::open(ui, ui::WindowOptions{}, ui::Renderer::OpenGl3, error);
  if (!window) {
    std::fprintf(stderr, "window: %s\n", error.c_str());
    return 1;
  }

  auto shared = std::make_shared<SharedUi>();
  {
    auto state = shared->lock();
    Key32 key;
    fill_random(key.span());
    auto file = std::make_shared<VaultFile>();
    OpenVault vault(file, new_uuid_v4(), key);
    for (std::size_t i = 0; i < 50; ++i) {
      if (!vault.add_account(sample_draft(i))) return 1;
    }
    state->vault_file = file;
    state->vault.emplace(std::move(vault));
    state->email = "bench@example.com";
    state->phase = Phase::Unlocked{};
  }
  ui::DesktopAppParts parts;
  parts.shared = shared;
  parts.window = &*window;
  parts.idle = ui::desktop_idle_seconds;
  parts.system_theme = ui::desktop_system_theme;
  ui::DesktopApp app(std::move(parts));
  ui::run_window_loop(*window, app, ui, report_first_frame);
  return 0;
}

void BM_BareWindowIdle(benchmark::State& state) {
  if (!have_display(state)) return;
  const bool focused = state.range(0) != 0;
  for (auto _ : state) measure(state, Child::fork_running([&] { return bare_window(focused); }), focused);
}
BENCHMARK(BM_BareWindowIdle)->ArgName("focused")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_UnlockedVaultIdle(benchmark::State& state) {
  if (!have_display(state)) return;
  for (auto _ : state) measure(state, Child::fork_running([] { return unlocked_window(); }), state.range(0) != 0);
}
BENCHMARK(BM_UnlockedVaultIdle)->ArgName("focused")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_ProgramFirstScreenIdle(benchmark::State& state) {
  if (!have_display(state)) return;
  for (auto _ : state) {
    const auto data = vestrel::bench::fresh_data_dir();
    measure(state, Child::exec({VESTREL_PROGRAM, "--startup-timing"},
                               {"VESTREL_DATA_DIR=" + data, "VESTREL_SUPABASE_URL=http://127.0.0.1:9",
                                "VESTREL_SUPABASE_ANON_KEY=bench"}),
            state.range(0) != 0);
    std::filesystem::remove_all(data);
  }
}
BENCHMARK(BM_ProgramFirstScreenIdle)->ArgName("focused")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
