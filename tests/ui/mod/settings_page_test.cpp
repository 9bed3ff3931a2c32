/*
 * Runs the settings page of DesktopApp in complete frames in a tall headless window. The fixture
 * records settings writes and opened links, places the autostart entry in a temporary folder,
 * reads worker commands back off the channel, and finds nodes by name and role to click them. The
 * tests cover which rows show and what each sends, settings written once per changed frame, the
 * auto-lock list, the theme highlight's timing, and the autostart switch following the file on
 * disk and written outside the state hold. They also cover the order in which Escape closes
 * things, and the three confirmation dialogs with their backdrop, busy and notice behaviour.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/command_channel.hpp"
#include "support/state_lock_probe.hpp"
#include "support/temp_dir.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/mod/desktop_app.hpp"

namespace vestrel::ui {
namespace {

// Taller than the window's default so that every row of the page is on screen and clickable.
constexpr ImVec2 kTallDisplay{460.0f, 1700.0f};

// The settings page inside the whole frame cycle, with the commands, the "settings.json" writes
// and the opened web addresses recorded, and the autostart entry in a fresh folder.
struct SettingsFixture {
  // The fixture builds the application with recording callbacks, then puts the state into the
  // unlocked phase with a known address.
  SettingsFixture() {
    auto [sender, rx] = make_command_channel();
    receiver.emplace(std::move(rx));
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = sender;
    parts.idle = [] { return std::optional<std::uint64_t>(0); };
    parts.system_theme = [] { return SystemTheme::Light; };
    // The autostart entry points into the fixture's fresh folder; the program path contains a
    // space.
    parts.start_with_session = StartWithSession{dir / "config/autostart/vestrel.desktop", "/opt/Vestrel App/vestrel"};
    // Settings are recorded instead of written to disk, so a test can count writes per frame.
    parts.save_settings = [this](const Settings& settings) { writes.push_back(settings); };
    parts.open_url = [this](std::string_view address) { opened.emplace_back(address); };
    app.emplace(std::move(parts));
    // The phase and address are written after the application exists; the lock is released when
    // the constructor ends.
    auto state = shared->lock();
    state->phase = Phase::Unlocked{};
    state->email = "ana@example.com";
  }

  void frame() {
    // Every frame uses the tall display, so rows far down the page are laid out and clickable.
    harness.bare_frame([&] { (void)app->update(harness.ui(), false, true); }, kTallDisplay);
  }
  void open_page() {
    // The flag is set directly, and one frame builds the page's nodes so find can see them.
    app->settings_open = true;
    frame();
  }

  // The last frame's node with this name and role.
  const AccessNode* find(std::string_view name, AccessRole role) {
    // Linear search of the last frame's nodes; the first match wins and nullptr means no match.
    for (const AccessNode& n : harness.ui().nodes()) {
      if (n.name == name && n.role == role) return &n;
    }
    return nullptr;
  }
  bool has_button(std::string_view name) { return find(name, AccessRole::Button) != nullptr; }
  bool has_label(std::string_view name) { return find(name, AccessRole::Label) != nullptr; }
  void click(std::string_view name, AccessRole role = AccessRole::Button) {
    const AccessNode* node = find(name, role);
    // An ASSERT in a helper returns from the helper only, so a failed lookup skips the click but
    // the calling test goes on.
    ASSERT_NE(node, nullptr) << "no node \"" << name << "\"";
    click_at(node->rect.GetCenter());
  }
  // A click, then one more frame: what it opened (a popup, a dialog sizing itself) settles.
  void click_at(ImVec2 at) {
    harness.move_to(at);
    frame();
    harness.mouse(true);
    frame();
    harness.mouse(false);
    frame();
    frame();
  }
  // The toolkit takes a press and its release in two frames.
  void tap(ImGuiKey key) {
    harness.tap(key);
    frame();
    frame();
  }
  // Drains the channel until a poll is not a command, so each call returns only the commands since
  // the previous call.
  std::vector<WorkerCommand> sent() {
    std::vector<WorkerCommand> out;
    for (;;) {
      auto polled = receiver->try_receive();
      if (polled.kind != CommandReceiver::Polled::Kind::Command) return out;
      out.push_back(std::move(*polled.command));
    }
  }
  // The open dialog lives in the page's result; an empty optional means none is shown.
  bool dialog_open() const { return app->settings_page_result.dialog.has_value(); }

  test_support::TempDir dir;
  test_support::FrameHarness harness;
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::optional<CommandReceiver> receiver;
  std::vector<Settings> writes;
  std::vector<std::string> opened;
  std::optional<DesktopApp> app;
};

// The first pending rows get no sequence number, and the rest get i+1. For example, (1, 2) gives
// rows with no number, 2 and 3; the sign-out dialog counts only the first kind.
std::shared_ptr<VaultFile> vault_file_with(std::size_t pending, std::size_t confirmed) {
  Data data;
  for (std::size_t i = 0; i < pending + confirmed; ++i) {
    Row row;
    if (i >= pending) row.seq = static_cast<std::int64_t>(i + 1);
    data.events.push_back(std::move(row));
  }
  return std::make_shared<VaultFile>(std::nullopt, std::move(data));
}

// All section headings, the address and the shortcut line show. The sign-in-again button appears
// only with an expired session and sends ResendEmailCode. Without an address the row shows its
// title alone, and the link opens its address without writing settings.
TEST(SettingsPage, ShowsEverySectionAndTheSessionRows) {
  SettingsFixture f;
  f.open_page();
  for (std::string_view heading :
       {"Aparência", "Sistema", "Bloqueio", "Recuperação", "Atualizações", "Sessão", "Zona de perigo"}) {
    EXPECT_TRUE(f.has_label(heading)) << heading;
  }
  EXPECT_TRUE(f.has_label("Ajustes"));
  EXPECT_TRUE(f.has_label("ana@example.com"));
  EXPECT_TRUE(f.has_label("Atalhos: Ctrl+N adicionar · Ctrl+F buscar · Ctrl+L bloquear · Ctrl+, ajustes"));
  EXPECT_FALSE(f.has_label("Sessão expirada"));

  // The sign-in-again row comes and goes with the expired session.
  f.shared->lock()->sync_status = SyncStatus::SessionExpired;
  f.frame();
  ASSERT_TRUE(f.has_button("Entrar novamente…"));
  f.click("Entrar novamente…");
  const auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].is<WorkerCommand::ResendEmailCode>());
  f.shared->lock()->sync_status = SyncStatus::Synced;
  f.frame();
  EXPECT_FALSE(f.has_button("Entrar novamente…"));

  // No e-mail known: the row has its title only.
  f.shared->lock()->email.reset();
  f.frame();
  EXPECT_TRUE(f.has_label("E-mail"));
  EXPECT_FALSE(f.has_label("ana@example.com"));

  // The site link is found by its Link role, so a label of the same name cannot match.
  f.click("vestrel.app", AccessRole::Link);
  EXPECT_EQ(f.opened, std::vector<std::string>{"https://vestrel.app/"});
  EXPECT_TRUE(f.writes.empty());
}

// A click that changes a stored setting writes settings once, in that frame. A click that keeps
// the value writes nothing, and a later frame writes nothing more.
TEST(SettingsPage, WritesSettingsOnceInAFrameWithAChange) {
  struct Case {
    const char* what;
    std::function<void(SettingsFixture&)> act;
    std::size_t writes;
    std::function<bool(const Settings&)> written;
  };
  const Case cases[] = {
      {"the current theme", [](SettingsFixture& f) { f.click("Automático", AccessRole::RadioButton); }, 0, nullptr},
      {"another theme", [](SettingsFixture& f) { f.click("Escuro", AccessRole::RadioButton); }, 1,
       [](const Settings& s) { return s.theme == vestrel::ThemeChoice::Dark; }},
      {"close to tray", [](SettingsFixture& f) { f.click("Fechar para a bandeja", AccessRole::CheckBox); }, 1,
       [](const Settings& s) { return !s.close_to_tray; }},
      {"automatic updates", [](SettingsFixture& f) { f.click("Atualizações automáticas", AccessRole::CheckBox); }, 1,
       [](const Settings& s) { return !s.auto_update; }},
      {"auto-lock 1 minute",
       [](SettingsFixture& f) {
         // The auto-lock button shows the current value, 15 minutes by default here; clicking it
         // opens the list of choices.
         f.click("15 minutos");
         f.click("1 minuto", AccessRole::RadioButton);
       },
       1, [](const Settings& s) { return s.auto_lock_minutes == 1; }},
      {"auto-lock as it is",
       [](SettingsFixture& f) {
         f.click("15 minutos");
         f.click("15 minutos", AccessRole::RadioButton);
       },
       0, nullptr},
      // Not a stored setting: the autostart entry alone changes.
      {"start with the session", [](SettingsFixture& f) { f.click("Iniciar com o Windows", AccessRole::CheckBox); }, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsFixture f;
    f.open_page();
    c.act(f);
    ASSERT_EQ(f.writes.size(), c.writes);
    if (c.written) {
      EXPECT_TRUE(c.written(f.writes[0]));
      // The written settings equal those now in the shared state.
      EXPECT_EQ(f.writes[0], f.shared->lock()->settings);
    }
    f.frame();
    EXPECT_EQ(f.writes.size(), c.writes);  // nothing more without another change
  }
}

// A stored value outside the choices, 120 minutes, is shown on the button, and no list entry is
// checked. Choosing Nunca stores 0 and writes once.
TEST(SettingsPage, AutoLockValueOutsideTheChoicesIsShownAndReplaced) {
  SettingsFixture f;
  f.shared->lock()->settings.auto_lock_minutes = 120;
  f.open_page();
  f.click("120 minutos");
  std::vector<std::string> entries;
  for (const AccessNode& n : f.harness.ui().nodes()) {
    // The theme's three radio buttons are skipped, leaving only the auto-lock entries in order.
    if (n.role != AccessRole::RadioButton || n.name == "Automático" || n.name == "Claro" || n.name == "Escuro") continue;
    entries.push_back(n.name);
    // value_or(true) makes an entry without any checked state fail as well.
    EXPECT_FALSE(n.checked.value_or(true)) << n.name;
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"1 minuto", "5 minutos", "15 minutos", "30 minutos", "1 hora", "Nunca"}));
  f.click("Nunca", AccessRole::RadioButton);
  EXPECT_EQ(f.shared->lock()->settings.auto_lock_minutes, 0u);
  ASSERT_EQ(f.writes.size(), 1u);
  EXPECT_EQ(f.writes[0].auto_lock_minutes, 0u);
}

// The highlight's position is the mean x of the pixels in the page background colour inside the
// theme control. It starts at the first segment's centre and must reach the second segment six
// frames after it first moves.
TEST(SettingsPage, TheThemeHighlightMovesOneSegmentIn016Seconds) {
  SettingsFixture f;
  f.open_page();
  const ImRect first = f.find("Automático", AccessRole::RadioButton)->rect;
  const ImRect second = f.find("Claro", AccessRole::RadioButton)->rect;
  const ImRect control(first.Min, f.find("Escuro", AccessRole::RadioButton)->rect.Max);
  const Color fill = palette_for(false).bg;  // the page follows the light system theme
  EXPECT_NEAR(f.harness.mean_x_of(control, fill), first.GetCenter().x, 0.5f);
  f.harness.move_to(second.GetCenter());
  f.frame();
  f.harness.mouse(true);
  f.frame();
  f.harness.mouse(false);
  // At 40 frames a second the highlight moves in six frames and rests in the seventh (0.175 s).
  std::vector<float> xs;
  for (int i = 0; i < 10; ++i) {
    f.frame();
    xs.push_back(f.harness.mean_x_of(control, fill));
  }
  // The first frame in which the highlight has left the first centre by more than half a point.
  const auto moved = std::find_if(xs.begin(), xs.end(), [&](float x) { return x > first.GetCenter().x + 0.5f; });
  // The first frame within half a point of the second segment's centre.
  const auto rests =
      std::find_if(xs.begin(), xs.end(), [&](float x) { return std::fabs(x - second.GetCenter().x) < 0.5f; });
  ASSERT_NE(moved, xs.end());
  ASSERT_NE(rests, xs.end());
  EXPECT_EQ(rests - moved, 6);
}

TEST(SettingsPage, VersionRowOffersWhatTheUpdateStatusAllows) {
  Manifest manifest;
  manifest.version = "1.1.0";
  struct Case {
    UpdateStatus status;
    const char* button;  // none: only the spinner
    std::size_t command_index;
  };
  const Case cases[] = {
      {UpdateStatus::Idle{}, "Procurar atualizações", WorkerCommand::Value(WorkerCommand::CheckForUpdates{}).index()},
      {UpdateStatus::Checking{}, nullptr, 0},
      {UpdateStatus::Available{manifest}, "Atualizar e reiniciar",
       WorkerCommand::Value(WorkerCommand::InstallUpdate{}).index()},
      {UpdateStatus::Downloading{}, nullptr, 0},
      {UpdateStatus::Failed{"sem rede"}, "Procurar atualizações",
       WorkerCommand::Value(WorkerCommand::CheckForUpdates{}).index()},
  };
  for (const Case& c : cases) {
    SettingsFixture f;
    f.shared->lock()->update = c.status;
    f.open_page();
    SCOPED_TRACE(c.button ? c.button : "spinner");
    EXPECT_EQ(f.has_button("Procurar atualizações"), c.button && std::string_view(c.button) == "Procurar atualizações");
    EXPECT_EQ(f.has_button("Atualizar e reiniciar"), c.button && std::string_view(c.button) == "Atualizar e reiniciar");
    // While checking or downloading, only a spinner shows, so there is nothing to click.
    if (!c.button) continue;
    f.click(c.button);
    const auto sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value.index(), c.command_index);
    if (const auto* check = std::get_if<WorkerCommand::CheckForUpdates>(&sent[0].value)) {
      // A check started from this button is marked as manual.
      EXPECT_TRUE(check->manual);
    }
  }
  SettingsFixture f;
  f.shared->lock()->update = UpdateStatus::Failed{"sem rede"};
  f.open_page();
  // A failed check shows its reason in parentheses after the version.
  EXPECT_TRUE(f.has_label("Vestrel 1.0.0 · Não deu certo agora (sem rede)."));
}

// The switch reads the entry on disk every frame. Turning it on creates the entry as a regular
// file, and turning it off removes it, without a toast. An entry removed or created by another
// tool is shown in the next frame.
TEST(SettingsPage, StartWithSessionSwitchFollowsTheAutostartEntry) {
  SettingsFixture f;
  const auto entry = f.dir / "config/autostart/vestrel.desktop";
  f.open_page();
  // The fixture's folder is fresh, so no entry exists and the switch starts off.
  EXPECT_FALSE(f.find("Iniciar com o Windows", AccessRole::CheckBox)->checked.value());

  f.click("Iniciar com o Windows", AccessRole::CheckBox);
  ASSERT_TRUE(std::filesystem::is_regular_file(entry));
  f.frame();
  EXPECT_TRUE(f.find("Iniciar com o Windows", AccessRole::CheckBox)->checked.value());
  EXPECT_FALSE(f.shared->lock()->toast);

  // Removed by another tool: the next frame shows it off.
  std::filesystem::remove(entry);
  f.frame();
  EXPECT_FALSE(f.find("Iniciar com o Windows", AccessRole::CheckBox)->checked.value());
  std::filesystem::create_directories(entry.parent_path());
  { std::ofstream(entry) << "[Desktop Entry]\n"; }
  f.frame();
  f.click("Iniciar com o Windows", AccessRole::CheckBox);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(f.shared->lock()->toast);
}

// A program path with a line break, with bytes that are not UTF-8, or empty, or a file where the
// entry's folder would go: each raises the toast, creates no entry and leaves the switch off.
TEST(SettingsPage, StartWithSessionFailureShowsTheToastAndTheSwitchGoesBack) {
  struct Case {
    const char* what;
    std::string program;
    bool entry_folder_is_a_file;
  };
  const Case cases[] = {
      {"a line break in the program path", "/opt/a\nb/vestrel", false},
      {"bytes that are not UTF-8", "/opt/\xff/vestrel", false},
      {"a file where the folder should be", "/opt/vestrel", true},
      // The program's own path could not be read: an entry would start nothing.
      {"an unknown program path", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    SettingsFixture f;
    const auto entry = dir / "autostart/vestrel.desktop";
    // A plain file named autostart stands where the entry's folder must be created, so creating
    // the folder fails.
    if (c.entry_folder_is_a_file) { std::ofstream(dir / "autostart") << "x"; }
    // The fixture's parts are gone into the application object: build a second one.
    DesktopAppParts parts;
    parts.shared = f.shared;
    auto [sender, rx] = make_command_channel();
    parts.commands = sender;
    parts.start_with_session = StartWithSession{entry, c.program};
    // The switch is not a stored setting, so any settings write fails the test.
    parts.save_settings = [&](const Settings&) { ADD_FAILURE() << "settings.json written"; };
    f.app.emplace(std::move(parts));
    f.open_page();
    f.click("Iniciar com o Windows", AccessRole::CheckBox);
    {
      auto state = f.shared->lock();
      ASSERT_TRUE(state->toast);
      EXPECT_EQ(state->toast->text, "Não foi possível alterar a inicialização.");
    }
    EXPECT_FALSE(std::filesystem::exists(entry));
    f.frame();
    EXPECT_FALSE(f.find("Iniciar com o Windows", AccessRole::CheckBox)->checked.value());
  }
}

// The entry's write waits on the disk: it runs after the frame's hold, so the worker can take the
// state meanwhile, and the switch and the toast show the outcome in the next frame.
TEST(SettingsPage, StartWithSessionIsWrittenOutsideTheHoldAndShownNextFrame) {
  // The entry is written once, after the hold of the frame in which the switch flipped. The next
  // frame shows the switch at the outcome, and shows the toast only on failure.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed write" : "written");
    SettingsFixture f;
    const auto entry = f.dir / "config/autostart/vestrel.desktop";
    test_support::StateLockProbe probe(f.shared);
    std::vector<bool> state_free;
    DesktopAppParts parts;
    parts.shared = f.shared;
    auto [sender, rx] = make_command_channel();
    parts.commands = sender;
    parts.start_with_session = StartWithSession{entry, "/opt/vestrel"};
    parts.write_file = [&](const std::filesystem::path& target, std::span<const std::uint8_t> bytes)
        -> std::expected<void, std::error_code> {
      state_free.push_back(probe.another_thread_can_lock());
      if (fails) return std::unexpected(std::make_error_code(std::errc::read_only_file_system));
      return write_file_through_fresh_tmp(target, bytes);
    };
    f.app.emplace(std::move(parts));
    f.open_page();
    // The click is done by hand, with three frames instead of click_at's four, so the checks run
    // right after the flipping frame.
    f.harness.move_to(f.find("Iniciar com o Windows", AccessRole::CheckBox)->rect.GetCenter());
    f.frame();
    f.harness.mouse(true);
    f.frame();
    f.harness.mouse(false);
    f.frame();  // the switch flips: the entry is written after this frame's hold
    ASSERT_EQ(state_free, std::vector<bool>{true});
    EXPECT_EQ(std::filesystem::exists(entry), !fails);
    // The outcome is not shown yet; it appears one frame later.
    EXPECT_FALSE(f.shared->lock()->toast);
    f.frame();
    EXPECT_EQ(f.find("Iniciar com o Windows", AccessRole::CheckBox)->checked.value(), !fails);
    const auto state = f.shared->lock();
    EXPECT_EQ(state->toast.has_value(), fails);
    if (fails) {
      EXPECT_EQ(state->toast->text, "Não foi possível alterar a inicialização.");
    }
  }
}

// Escape closes an open dialog first and leaves the page open; a second Escape closes the page.
// This also holds when a dialog's text field has the focus. The back button closes the page as
// well.
TEST(SettingsPage, EscapeClosesTheDialogFirstThenThePage) {
  SettingsFixture f;
  f.open_page();
  f.click("Sair…");
  ASSERT_TRUE(f.dialog_open());
  f.tap(ImGuiKey_Escape);
  EXPECT_FALSE(f.dialog_open());
  EXPECT_TRUE(f.app->settings_open);
  f.tap(ImGuiKey_Escape);
  EXPECT_FALSE(f.app->settings_open);

  // From the dialog's focused field as well: one press closes the dialog, and only the dialog.
  f.open_page();
  f.click("Excluir conta…");
  f.click("EXCLUIR", AccessRole::TextInput);
  f.harness.type("EXC");
  f.frame();
  // The confirmation field holds the focus, so the next Escape is tested while typing.
  ASSERT_EQ(f.harness.ui().context()->ActiveId, f.find("EXCLUIR", AccessRole::TextInput)->id);
  f.tap(ImGuiKey_Escape);
  EXPECT_FALSE(f.dialog_open());
  EXPECT_TRUE(f.app->settings_open);
  f.tap(ImGuiKey_Escape);
  EXPECT_FALSE(f.app->settings_open);

  // The back button closes it too.
  f.open_page();
  f.click("Voltar (Esc)");
  EXPECT_FALSE(f.app->settings_open);
}

// Each dialog opens from its row with its own title. A click where a page button lies lands on the
// backdrop, which closes the dialog and sends nothing. Cancelar closes it too.
TEST(SettingsDialogs, EachOpensFromItsRowAndCancelOrBackdropClosesIt) {
  struct Case {
    const char* row_button;
    const char* title;
  };
  for (const Case& c : {Case{"Gerar novo kit…", "Gerar um novo kit de recuperação?"},
                        Case{"Sair…", "Sair desta conta?"}, Case{"Excluir conta…", "Excluir sua conta?"}}) {
    SCOPED_TRACE(c.row_button);
    SettingsFixture f;
    f.open_page();
    f.click(c.row_button);
    EXPECT_TRUE(f.has_label(c.title));
    // The backdrop keeps clicks away from the page under it.
    f.click("Procurar atualizações");
    EXPECT_TRUE(f.sent().empty());
    EXPECT_FALSE(f.dialog_open());  // that click landed on the backdrop
    f.click(c.row_button);
    f.click("Cancelar");
    EXPECT_FALSE(f.dialog_open());
    EXPECT_FALSE(f.has_label(c.title));
    EXPECT_TRUE(f.sent().empty());
  }
}

TEST(SettingsDialogs, APressOnTheBackdropReleasedOnTheDialogKeepsIt) {
  SettingsFixture f;
  f.open_page();
  f.click("Excluir conta…");
  ASSERT_TRUE(f.dialog_open());
  const AccessNode* button = f.find("Excluir conta", AccessRole::Button);
  ASSERT_NE(button, nullptr);
  const ImVec2 on_button = button->rect.GetCenter();
  // This corner point is used as a spot on the backdrop, outside the dialog.
  f.harness.move_to(ImVec2(10.0f, 10.0f));
  f.frame();
  f.harness.mouse(true);
  f.frame();
  // A press on the backdrop closes nothing by itself; releasing over the dialog's button keeps the
  // dialog and sends nothing.
  EXPECT_TRUE(f.dialog_open()) << "a press alone closes nothing";
  f.harness.move_to(on_button);
  f.frame();
  f.harness.mouse(false);
  f.frame();
  f.frame();
  EXPECT_TRUE(f.dialog_open());
  EXPECT_TRUE(f.has_label("Excluir sua conta?"));
  EXPECT_TRUE(f.sent().empty());
}

// While busy, the confirm button gives way to a spinner and Cancelar stays. When free, the button
// sends NewRecoveryKit and closes the dialog.
TEST(SettingsDialogs, NewKitSendsTheCommandAndCloses) {
  SettingsFixture f;
  f.open_page();
  f.click("Gerar novo kit…");
  f.shared->lock()->busy = true;
  f.frame();
  EXPECT_FALSE(f.has_button("Gerar novo kit"));  // a spinner in its place
  EXPECT_TRUE(f.has_button("Cancelar"));
  f.shared->lock()->busy = false;
  f.frame();
  f.click("Gerar novo kit");
  EXPECT_FALSE(f.dialog_open());
  const auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].is<WorkerCommand::NewRecoveryKit>());
}

// The sign-out title and text depend on how many rows lack a sequence number, counted again every
// frame. No vault file, or zero such rows, gives the plain title. One row gives the singular
// wording and three the plural.
TEST(SettingsDialogs, SignOutCountsTheUnsyncedChangesEveryFrame) {
  struct Case {
    std::optional<std::size_t> pending;  // none: no vault file
    std::string title;
    std::string body_start;
  };
  for (const Case& c : {Case{std::nullopt, "Sair desta conta?", "O cofre deste computador"},
                        Case{0, "Sair desta conta?", "O cofre deste computador"},
                        Case{1, "Perder as alterações não sincronizadas?", "1 alteração "},
                        Case{3, "Perder as alterações não sincronizadas?", "3 alterações "}}) {
    SCOPED_TRACE(c.title + " " + std::to_string(c.pending.value_or(0)));
    SettingsFixture f;
    // Two confirmed rows are always added, so only the pending rows can change the wording.
    if (c.pending) f.shared->lock()->vault_file = vault_file_with(*c.pending, 2);
    f.open_page();
    f.click("Sair…");
    EXPECT_TRUE(f.has_label(c.title));
    bool body = false;
    // Only the start is matched, because the text goes on after the count.
    for (const AccessNode& n : f.harness.ui().nodes()) body = body || n.name.starts_with(c.body_start);
    EXPECT_TRUE(body);
  }
  // A sync confirms the last pending change while the dialog is open.
  SettingsFixture f;
  f.shared->lock()->vault_file = vault_file_with(1, 0);
  f.open_page();
  f.click("Sair…");
  EXPECT_TRUE(f.has_label("Perder as alterações não sincronizadas?"));
  {
    auto state = f.shared->lock();
    // The row gets a sequence number through the vault file's own lock and commit, as a sync
    // would; the next frame counts zero.
    auto hold = state->vault_file->lock();
    Data confirmed = hold.data();
    confirmed.events[0].seq = 1;
    ASSERT_TRUE(hold.commit(std::move(confirmed)).has_value());
  }
  f.frame();
  EXPECT_TRUE(f.has_label("Sair desta conta?"));

  f.shared->lock()->busy = true;
  f.frame();
  // The confirm button is disabled while busy.
  EXPECT_FALSE(f.find("Sair", AccessRole::Button)->enabled);
  f.shared->lock()->busy = false;
  f.frame();
  f.click("Sair");
  EXPECT_FALSE(f.dialog_open());
  const auto sent = f.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].is<WorkerCommand::SignOut>());
}

// Only the exact word enables deletion: lower case, a leading or trailing space, or a shorter
// prefix all leave the button disabled. After the send, the dialog stays open through the busy
// spinner and shows the worker's notice, and it keeps the word for a retry.
TEST(SettingsDialogs, DeleteNeedsTheExactWordAndStaysOpenWhileTheRequestRuns) {
  struct Case {
    std::string typed;
    bool enabled;
  };
  for (const Case& c : {Case{"excluir", false}, Case{" EXCLUIR", false}, Case{"EXCLUIR ", false},
                        Case{"EXCLUI", false}, Case{"EXCLUIR", true}}) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    SettingsFixture f;
    f.open_page();
    f.click("Excluir conta…");
    // The click gives the field the focus before typing.
    f.click("EXCLUIR", AccessRole::TextInput);
    f.harness.type(c.typed);
    // Two frames let the field take the text and update the button's state.
    f.frame();
    f.frame();
    ASSERT_NE(f.find("Excluir conta", AccessRole::Button), nullptr);
    EXPECT_EQ(f.find("Excluir conta", AccessRole::Button)->enabled, c.enabled);
    f.click("Excluir conta");
    const auto sent = f.sent();
    EXPECT_EQ(sent.size(), c.enabled ? 1u : 0u);
    if (!c.enabled) continue;
    EXPECT_TRUE(sent[0].is<WorkerCommand::DeleteAccount>());
    EXPECT_TRUE(f.dialog_open());

    // The worker runs: a spinner, Cancelar still there; then its message under the field.
    f.shared->lock()->busy = true;
    f.frame();
    EXPECT_FALSE(f.has_button("Excluir conta"));
    EXPECT_TRUE(f.has_button("Cancelar"));
    {
      auto state = f.shared->lock();
      state->busy = false;
      state->set_notice("Sem conexão. Sua conta não foi excluída.", true);
    }
    f.frame();
    EXPECT_TRUE(f.has_label("Sem conexão. Sua conta não foi excluída."));
    EXPECT_TRUE(f.find("Excluir conta", AccessRole::Button)->enabled);  // the word is kept for a retry
  }
}

// Closing the page by shortcut or by flag, locking, or going to sign-in all drop the delete
// dialog. Reopening the page later shows no dialog.
TEST(SettingsDialogs, TheDeleteDialogNeverOutlivesThePageOrTheUnlockedVault) {
  const std::function<void(SettingsFixture&)> leave[] = {
      [](SettingsFixture& f) {  // Ctrl+,
        // The modifier is held only for the tap and released afterwards, so later frames see plain
        // keys.
        f.harness.ui().input().modifiers(true, false, false, false);
        f.tap(ImGuiKey_Comma);
        f.harness.ui().input().modifiers(false, false, false, false);
        ASSERT_FALSE(f.app->settings_open);
      },
      [](SettingsFixture& f) { f.app->settings_open = false; },
      [](SettingsFixture& f) { f.app->lock_now(); },
      [](SettingsFixture& f) { f.shared->lock()->phase = Phase::SignIn{}; },
  };
  for (std::size_t i = 0; i < std::size(leave); ++i) {
    SCOPED_TRACE(i);
    SettingsFixture f;
    f.open_page();
    f.click("Excluir conta…");
    f.click("EXCLUIR", AccessRole::TextInput);
    f.harness.type("EXCLUIR");
    f.frame();
    ASSERT_TRUE(f.dialog_open());
    leave[i](f);
    // Two frames let the application act on the leave before the page is reopened.
    f.frame();
    f.frame();
    // The next account, or the same one later, opens the page without the dialog.
    f.shared->lock()->phase = Phase::Unlocked{};
    f.open_page();
    f.frame();
    EXPECT_TRUE(f.app->settings_open);
    EXPECT_FALSE(f.dialog_open());
    EXPECT_FALSE(f.has_label("Excluir sua conta?"));
  }
}

}  // namespace
}  // namespace vestrel::ui
