// CPU time per drawn frame of the real window (SDL3 + OpenGL 3.3, no vsync) with a sheet open
// over the code list of 50 accounts, against the code list alone, in one process: the process's
// CPU clock (every thread, the GL driver's included) around a run of frames, each finished with
// glFinish. Under software OpenGL (llvmpipe under Xvfb) nearly all of it is the driver filling and
// blending pixels. Goal: each sheet within 1.5 times the list.
//
// Each benchmark alternates runs of its sheet and of the list alone, so a change of the machine's
// load touches both alike; `ratio_to_list` is the sheet's CPU per frame over the list's.
// Needs an X server: xvfb-run -a build/release/bench/sheet_frame_bench
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shared_ui_state.hpp"
#include "base/random.hpp"
#include "core/vault/open_vault.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/shell/app_window.hpp"
#include "ui/toolkit/fonts.hpp"

namespace {

using namespace vestrel;
using namespace vestrel::ui;

constexpr int kSettleFrames = 5;  // after a change of scene: the sheet's unseen first frame, its focus
constexpr int kMeasuredFrames = 40;

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

AccountDraft sample_draft(std::size_t i) {
  return AccountDraft{"Service " + std::to_string(i),
                      "user" + std::to_string(i) + "@example.com",
                      SecretBytes(20, static_cast<std::uint8_t>(i)),
                      {"example.com"},
                      6,
                      30,
                      OtpAlgorithm::Sha1};
}

// One window, toolkit and application object for the whole run.
class Scene {
 public:
  static Scene* get() {
    static std::unique_ptr<Scene> scene = [] {
      auto s = std::unique_ptr<Scene>(new Scene);
      return s->window_ ? std::move(s) : nullptr;
    }();
    return scene.get();
  }

  void draw_frames(int count) {
    for (int i = 0; i < count; ++i) {
      (void)window_->pump(0);
      window_->begin_frame();
      (void)app_->update(ui_, false, true);
      // A frame drawn again before it is shown (new glyphs) is not counted as a frame.
      if (window_->end_frame(app_->clear_color())) glFinish();
    }
  }

  // CPU seconds per frame of `count` frames, after the frames that settle the scene.
  double measure(int count) {
    draw_frames(kSettleFrames);
    const double start = process_cpu_seconds();
    draw_frames(count);
    return (process_cpu_seconds() - start) / count;
  }

  DesktopApp& app() { return *app_; }
  const Account& first_account() {
    auto state = shared_->lock();
    return state->vault->model.accounts.begin()->second;
  }

 private:
  static std::optional<AppWindow> open_window(Ui& ui) {
    std::string error;
    WindowOptions options;
    options.vsync = false;
    return AppWindow::open(ui, options, Renderer::OpenGl3, error);
  }

  Scene() : ui_(fonts_), window_(open_window(ui_)) {
    if (!window_) return;
    // The pointer outside the window: nothing hovered.
    SDL_SetWindowPosition(window_->handle(), 0, 0);
    SDL_WarpMouseGlobal(1000.0f, 750.0f);
    {
      auto state = shared_->lock();
      Key32 key;
      fill_random(key.span());
      auto file = std::make_shared<VaultFile>();
      OpenVault vault(file, new_uuid_v4(), key);
      for (std::size_t i = 0; i < 50; ++i) (void)vault.add_account(sample_draft(i));
      state->vault_file = file;
      state->vault.emplace(std::move(vault));
      state->email = "bench@example.com";
      state->phase = Phase::Unlocked{};
    }
    DesktopAppParts parts;
    parts.shared = shared_;
    parts.window = &*window_;
    parts.unix_time = [] { return 1'700'000'013.5; };
    app_.emplace(std::move(parts));
    draw_frames(10);
  }

  Fonts fonts_;
  Ui ui_;
  std::optional<AppWindow> window_;
  SharedUiHandle shared_ = std::make_shared<SharedUi>();
  std::optional<DesktopApp> app_;
};

Scene* scene_or_skip(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X server: run under xvfb-run");
    return nullptr;
  }
  Scene* scene = Scene::get();
  if (scene == nullptr) state.SkipWithError("the window could not be opened");
  return scene;
}

// Runs of `open` (which puts a sheet in place) alternating with runs of the list alone.
void measure_against_list(benchmark::State& state, const std::function<void(Scene&)>& open) {
  Scene* scene = scene_or_skip(state);
  if (scene == nullptr) return;
  double sheet = 0.0;
  double list = 0.0;
  for (auto _ : state) {
    scene->app().sheet.reset();
    list += scene->measure(kMeasuredFrames);
    open(*scene);
    const double per_frame = scene->measure(kMeasuredFrames);
    sheet += per_frame;
    state.SetIterationTime(per_frame);
  }
  scene->app().sheet.reset();
  const double runs = static_cast<double>(state.iterations());
  state.counters["cpu_us_per_frame"] = 1e6 * sheet / runs;
  state.counters["list_cpu_us_per_frame"] = 1e6 * list / runs;
  state.counters["ratio_to_list"] = sheet / list;
}

void open_add_sheet(Scene& scene, AddTab tab) {
  auto add = std::make_unique<AddSheetState>();
  add->tab = tab;  // "Colar link" and "Digitar" focus their first field by themselves
  scene.app().sheet = OpenSheet{std::move(add)};
}

void BM_CodeListAlone(benchmark::State& state) {
  Scene* scene = scene_or_skip(state);
  if (scene == nullptr) return;
  scene->app().sheet.reset();
  double total = 0.0;
  for (auto _ : state) {
    const double per_frame = scene->measure(kMeasuredFrames);
    total += per_frame;
    state.SetIterationTime(per_frame);
  }
  state.counters["cpu_us_per_frame"] = 1e6 * total / static_cast<double>(state.iterations());
}

void BM_AddSheetTabs(benchmark::State& state) {
  measure_against_list(state, [](Scene& s) { open_add_sheet(s, AddTab::ScanQr); });
}

void BM_AddSheetPasteLinkFocused(benchmark::State& state) {
  measure_against_list(state, [](Scene& s) { open_add_sheet(s, AddTab::PasteLink); });
}

void BM_AddSheetManualForm(benchmark::State& state) {
  measure_against_list(state, [](Scene& s) { open_add_sheet(s, AddTab::Manual); });
}

void BM_EditSheet(benchmark::State& state) {
  measure_against_list(state,
                       [](Scene& s) { s.app().sheet = OpenSheet{EditSheetState::from_account(s.first_account())}; });
}

void BM_DeleteConfirmation(benchmark::State& state) {
  measure_against_list(state, [](Scene& s) {
    const Account& account = s.first_account();
    s.app().sheet = OpenSheet{ConfirmDelete{account.display_name(), account.id}};
  });
}

// Per frame, in CPU time (the clock of every thread of the process).
#define SHEET_BENCH(name) BENCHMARK(name)->UseManualTime()->Iterations(12)->Unit(benchmark::kMicrosecond)
SHEET_BENCH(BM_CodeListAlone);
SHEET_BENCH(BM_AddSheetTabs);
SHEET_BENCH(BM_AddSheetPasteLinkFocused);
SHEET_BENCH(BM_AddSheetManualForm);
SHEET_BENCH(BM_EditSheet);
SHEET_BENCH(BM_DeleteConfirmation);

}  // namespace
