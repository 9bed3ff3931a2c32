// CPU time of one whole frame of the window (DesktopApp::update: top bar, list, sync line) showing
// the code list of N accounts with a search typed, on a headless toolkit context, beside the bare
// frame (one empty window) of the same context as the baseline. Goal: under 2 ms at 500 accounts.
// The search either keeps every account (all rows built and sorted) or about one in ten.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <functional>
#include <string>

#include "app/command_channel.hpp"
#include "base/random.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/mod/desktop_app.hpp"

namespace {

using namespace vestrel;
using namespace vestrel::ui;

struct NullClipboard final : ClipboardAccess {
  std::optional<SecretText> read_text() override { return std::nullopt; }
  void clear() override {}
};

struct ListScene {
  explicit ListScene(int accounts, std::string search_text, Fonts& fonts = test_support::FrameHarness::shared_fonts())
      : harness(fonts), channel(make_command_channel()) {
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = channel.first;
    parts.copied = std::make_shared<CopiedCodeSlot>(std::make_shared<NullClipboard>());
    parts.system_theme = [] { return SystemTheme::Dark; };
    parts.unix_time = [] { return 1'700'000'013.5; };
    app.emplace(std::move(parts));
    Key32 key;
    fill_random(key.span());
    {
      auto state = shared->lock();
      state->vault.emplace(std::make_shared<VaultFile>(), new_uuid_v4(), key);
      state->phase = Phase::Unlocked{};
    }
    add_accounts(accounts, [](int i) { return "Serviço " + std::to_string(i); });
    app->search = std::move(search_text);
  }
  void add_accounts(int count, const std::function<std::string(int)>& issuer) {
    auto state = shared->lock();
    for (int i = 0; i < count; ++i) {
      Account a;
      a.id = new_uuid_v4();
      a.issuer = issuer(i);
      a.label = (i % 10 == 0 ? "ana" : "pessoa") + std::to_string(i) + "@exemplo.com";
      a.secret = SecretBytes{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
      a.favorite = i % 25 == 0;
      state->vault->model.accounts.emplace(a.id, std::move(a));
    }
    state->vault->model.revision.advance();
  }
  void frame() {
    harness.bare_frame([&] { (void)app->update(harness.ui(), false, true); });
  }

  test_support::FrameHarness harness;
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::pair<CommandSender, CommandReceiver> channel;
  std::optional<DesktopApp> app;
};

void BM_BareFrame(benchmark::State& state) {
  test_support::FrameHarness h;
  for (auto _ : state) h.frame([] {});
}
BENCHMARK(BM_BareFrame);

// Every account matches ("exemplo" is in every label).
void BM_CodeListFrameSearchKeepsAll(benchmark::State& state) {
  ListScene scene(static_cast<int>(state.range(0)), "exemplo");
  scene.frame();
  scene.frame();
  for (auto _ : state) scene.frame();
}
BENCHMARK(BM_CodeListFrameSearchKeepsAll)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// About one account in ten matches.
void BM_CodeListFrameSearchKeepsATenth(benchmark::State& state) {
  ListScene scene(static_cast<int>(state.range(0)), "ana");
  scene.frame();
  scene.frame();
  for (auto _ : state) scene.frame();
}
BENCHMARK(BM_CodeListFrameSearchKeepsATenth)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The list as it shows most of the time: no search, nothing changing between frames. The frame
// of an empty vault (the empty state) is the floor the larger lists are read against.
void BM_CodeListFrameNoSearch(benchmark::State& state) {
  ListScene scene(static_cast<int>(state.range(0)), "");
  scene.frame();
  scene.frame();
  for (auto _ : state) scene.frame();
}
BENCHMARK(BM_CodeListFrameNoSearch)->Arg(0)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The frame that first shows a 300-account import named in CJK (four ideographs each, all
// distinct), on an atlas that holds only the interface's own texts: the glyphs of the rows in
// view are baked and the frame drawn again before it is shown. Beside it, the same frame once they
// are baked; the difference is the time spent on glyphs.
std::string cjk_name(int i) {
  std::string name;
  char utf8[5];
  for (int k = 0; k < 4; ++k) name += ImTextCharToUtf8(utf8, 0x4E00u + static_cast<unsigned>(i * 4 + k));
  return name;
}

void BM_FirstFrameOfA300NameCjkImport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      Fonts fonts;
      ListScene scene(0, "", fonts);
      scene.frame();
      scene.add_accounts(300, cjk_name);
      state.ResumeTiming();
      scene.frame();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrameOfA300NameCjkImport)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LaterFrameOfA300NameCjkImport(benchmark::State& state) {
  Fonts fonts;
  ListScene scene(0, "", fonts);
  scene.frame();
  scene.add_accounts(300, cjk_name);
  scene.frame();
  for (auto _ : state) scene.frame();
}
BENCHMARK(BM_LaterFrameOfA300NameCjkImport)->Unit(benchmark::kMillisecond);

}  // namespace
