// The widget gallery in a real window, for the tests under Xvfb:
//   vestrel-ui-gallery --theme dark|light --typed FILE --ready FILE
// Shows every shared widget with the text field focused, drawing frames continuously without
// vsync: xdotool types characters missing from the keymap by remapping a key briefly, so events
// must be read at once. Writes the --ready file once the first frames are on screen, and the
// text field's bytes to the --typed file whenever they change. Ends on a close request or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/ui/gallery.hpp"
#include "ui/shell/desktop_theme.hpp"
#include "ui/shell/gl_window.hpp"
#include "ui/theme/theme.hpp"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

bool write_file(const std::string& path, const std::string& bytes) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vestrel::ui;
  ThemeChoice choice = ThemeChoice::Dark;
  std::string typed_path;
  std::string ready_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--theme") == 0) {
      choice = std::strcmp(argv[i + 1], "light") == 0 ? ThemeChoice::Light : ThemeChoice::Dark;
    } else if (std::strcmp(argv[i], "--typed") == 0) {
      typed_path = argv[i + 1];
    } else if (std::strcmp(argv[i], "--ready") == 0) {
      ready_path = argv[i + 1];
    }
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);

  Fonts fonts;
  Ui ui(fonts);
  std::string error;
  auto window = GlWindow::open(ui, "Vestrel gallery", 460, 700, false, error);
  if (!window) {
    std::fprintf(stderr, "gallery: %s\n", error.c_str());
    return 1;
  }
  ThemeTracker theme;
  vestrel::test_support::GalleryState state;
  state.focus_field = true;
  std::string written;
  bool wrote_text = false;
  for (int frame = 0; !g_stop && window->pump(1); ++frame) {
    window->begin_frame();
    const Palette& palette = theme.update(choice, desktop_system_theme, fonts,
                                          [&](bool dark) { set_title_bar_variant(window->handle(), dark); });
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##gallery", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw_gallery(ui, palette, state);
    ImGui::End();
    window->end_frame(palette.bg);
    if (frame == 3 && !ready_path.empty()) write_file(ready_path, "ready\n");
    if (!typed_path.empty() && (!wrote_text || state.text != written)) {
      if (write_file(typed_path, state.text)) {
        written = state.text;
        wrote_text = true;
      }
    }
  }
  return 0;
}
