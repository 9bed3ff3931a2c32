// The program's clipboard path in a real X session, for the test under Xvfb:
//   vestrel-clipboard-probe --code CODE --clear-ms N --ready FILE
// Copies CODE as the code list does (DesktopApp::copy_code_to_clipboard with the SDL clipboard and
// the clear delay shortened to N ms), writes the --ready file, then serves the clipboard from its
// event loop until SIGTERM.
#include <SDL3/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "app/clipboard/copied_code_slot.hpp"
#include "app/shared_ui_state.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/shell/sdl_clipboard.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  using namespace vestrel;
  std::string code;
  std::string ready_path;
  long clear_ms = 30'000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--code") == 0) {
      code = argv[i + 1];
    } else if (std::strcmp(argv[i], "--clear-ms") == 0) {
      clear_ms = std::strtol(argv[i + 1], nullptr, 10);
    } else if (std::strcmp(argv[i], "--ready") == 0) {
      ready_path = argv[i + 1];
    }
  }
  if (code.empty() || ready_path.empty() || clear_ms <= 0) {
    std::fprintf(stderr, "usage: vestrel-clipboard-probe --code CODE --clear-ms N --ready FILE\n");
    return 2;
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    std::fprintf(stderr, "clipboard probe: SDL: %s\n", SDL_GetError());
    return 1;
  }

  auto shared = std::make_shared<SharedUi>();
  ui::DesktopAppParts parts;
  parts.shared = shared;
  parts.copied = std::make_shared<CopiedCodeSlot>(std::make_shared<ui::SdlClipboard>());
  parts.clipboard_clear_delay = std::chrono::milliseconds(clear_ms);
  ui::DesktopApp app(std::move(parts));
  {
    auto state = shared->lock();
    app.copy_code_to_clipboard(Uuid{}, code, *state);
    if (!state->toast || state->toast->text != ui::kCopiedToast) {
      std::fprintf(stderr, "clipboard probe: the copy failed\n");
      return 1;
    }
  }
  std::ofstream(ready_path) << "ready\n";
  // The clipboard is served (and the clearing task run) from the event loop.
  while (!g_stop) {
    SDL_Event event;
    while (SDL_WaitEventTimeout(&event, 100)) {
      if (event.type == SDL_EVENT_QUIT) g_stop = 1;
    }
  }
  SDL_Quit();
  return 0;
}
