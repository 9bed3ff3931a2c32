// The widget gallery in a real window, for the tests under Xvfb:
//   vestrel-ui-gallery --theme dark|light --typed FILE --ready FILE [--page codes | --page settings --nodes FILE]
// With "--page codes" the window shows the codes view of the application object over a vault of
// sample accounts held in memory, and --typed receives the search text.
// With "--page settings" it shows the application object's settings page of an unlocked vault (nothing reaches a worker or the user's files), and --nodes names a file that
// gets "x y name" (the centre of each accessible node) after every frame, for xdotool to click.
// Shows every shared widget with the text field focused, drawing frames continuously without
// vsync: xdotool types characters missing from the keymap by remapping a key briefly, so events
// must be read at once. Writes the --ready file once the first frames are on screen, and the
// text field's bytes to the --typed file whenever they change. Ends on a close request or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "app/command_channel.hpp"
#include "base/random.hpp"
#include "support/ui/gallery.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/shell/desktop_theme.hpp"
#include "ui/shell/app_window.hpp"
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

// Sample accounts: two favourites, a long name, an 8-digit code, sites-only text, and names in
// Braille (its blank among the letters), CJK and with a colour emoji.
void fill_sample_vault(vestrel::SharedUiState& state) {
  using namespace vestrel;
  Key32 key;
  fill_random(key.span());
  state.vault.emplace(std::make_shared<VaultFile>(), new_uuid_v4(), key);
  const struct {
    const char* issuer;
    const char* label;
    std::uint32_t digits;
    bool favorite;
  } samples[] = {
      {"GitHub", "ana@exemplo.com", 6, true},
      {"Banco Central", "", 6, true},
      {"Conta 2", "pedro@exemplo.com", 6, false},
      {"Conta 10", "pedro@exemplo.com", 8, false},
      {"Serviço de armazenamento com um nome bem comprido", "equipe@exemplo.com", 6, false},
      {"", "somente-conta@exemplo.com", 6, false},
      {"Éclair", "", 6, false},
      {"\u2803\u2817\u2800\u2801\u2809", "braille@exemplo.com", 6, false},
      {"\u65E5\u672C\u8A9E", "\u6771\u4EAC@exemplo.com", 6, false},
      {"Cofre \U0001F510", "", 6, false},
  };
  std::uint8_t n = 0;
  for (const auto& s : samples) {
    Account a;
    a.id = new_uuid_v4();
    a.issuer = s.issuer;
    a.label = s.label;
    a.digits = s.digits;
    a.favorite = s.favorite;
    a.secret = SecretBytes{'s', 'a', 'm', 'p', 'l', 'e', ++n};
    state.vault->model.accounts.emplace(a.id, std::move(a));
  }
  state.phase = Phase::Unlocked{};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vestrel::ui;
  using vestrel::ThemeChoice;
  ThemeChoice choice = ThemeChoice::Dark;
  std::string typed_path;
  std::string ready_path;
  std::string page;
  std::string nodes_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--theme") == 0) {
      choice = std::strcmp(argv[i + 1], "light") == 0 ? ThemeChoice::Light : ThemeChoice::Dark;
    } else if (std::strcmp(argv[i], "--typed") == 0) {
      typed_path = argv[i + 1];
    } else if (std::strcmp(argv[i], "--ready") == 0) {
      ready_path = argv[i + 1];
    } else if (std::strcmp(argv[i], "--page") == 0) {
      page = argv[i + 1];
    } else if (std::strcmp(argv[i], "--nodes") == 0) {
      nodes_path = argv[i + 1];
    }
  }
  const bool codes_page = page == "codes";
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);

  Fonts fonts;
  Ui ui(fonts);
  std::string error;
  WindowOptions options;
  options.title = "Vestrel gallery";
  options.app_id = "vestrel-gallery";
  options.vsync = false;
  auto window = AppWindow::open(ui, options, Renderer::OpenGl3, error);
  if (!window) {
    std::fprintf(stderr, "gallery: %s\n", error.c_str());
    return 1;
  }
  if (codes_page) {
    auto shared = std::make_shared<vestrel::SharedUi>();
    auto [sender, receiver] = vestrel::make_command_channel();
    {
      auto state = shared->lock();
      state->settings.theme = choice == ThemeChoice::Light ? vestrel::ThemeChoice::Light : vestrel::ThemeChoice::Dark;
      fill_sample_vault(*state);
    }
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = sender;
    parts.system_theme = desktop_system_theme;
    DesktopApp app(std::move(parts));
    std::string written = "\x01";
    for (int frame = 0; !g_stop; ++frame) {
      const AppWindow::Pumped pumped = window->pump(1);
      if (pumped.quit || pumped.close_requested) break;
      window->begin_frame();
      (void)app.update(ui, false, true);
      window->end_frame(app.clear_color());
      if (frame == 3 && !ready_path.empty()) write_file(ready_path, "ready\n");
      if (!typed_path.empty() && app.search != written && write_file(typed_path, app.search)) written = app.search;
    }
    return 0;
  }

  ThemeTracker theme;
  vestrel::test_support::GalleryState state;
  state.focus_field = true;
  std::string written;
  bool wrote_text = false;

  std::optional<DesktopApp> app;
  std::optional<vestrel::CommandReceiver> commands_sink;
  if (page == "settings") {
    vestrel::Settings settings;
    settings.theme = choice == ThemeChoice::Light ? vestrel::ThemeChoice::Light : vestrel::ThemeChoice::Dark;
    auto shared = std::make_shared<vestrel::SharedUi>(settings);
    {
      auto state = shared->lock();
      state->phase = vestrel::Phase::Unlocked{};
      state->email = "ana@example.com";
    }
    auto [sender, receiver] = vestrel::make_command_channel();
    commands_sink.emplace(std::move(receiver));
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = sender;
    parts.system_theme = desktop_system_theme;
    parts.save_settings = [](const vestrel::Settings&) {};
    app.emplace(std::move(parts));
    app->settings_open = true;
  }
  std::string last_nodes;
  for (int frame = 0; !g_stop; ++frame) {
    const AppWindow::Pumped pumped = window->pump(1);
    if (pumped.quit || pumped.close_requested) break;
    window->begin_frame();
    if (app) {
      (void)app->update(ui, false, true);
      window->end_frame(app->clear_color());
      std::string listed;
      for (const AccessNode& node : ui.nodes()) {
        const ImVec2 centre = node.rect.GetCenter();
        listed += std::to_string(static_cast<int>(centre.x)) + " " + std::to_string(static_cast<int>(centre.y)) + " " +
                  node.name + "\n";
      }
      if (!nodes_path.empty() && listed != last_nodes && write_file(nodes_path, listed)) last_nodes = listed;
      if (frame == 3 && !ready_path.empty()) write_file(ready_path, "ready\n");
      continue;
    }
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
