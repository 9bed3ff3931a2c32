/*
 * Tests the desktop application object through a fixture that builds it from fakes: a window that
 * counts show, hide and close calls, an in-memory clipboard that can refuse writes or refuse to
 * schedule timers, a command channel whose receiver the tests poll, and an idle reading the tests
 * set. Each case writes state into the shared UI handle under its lock. It then drives
 * prepare_frame or whole frames through the harness and checks the window counters, the lock
 * phase, the clipboard contents and the commands sent. The copied-code cases also exercise
 * CopiedCodeSlot on its own and run its stored clearing tasks by hand.
 */
#include "ui/mod/desktop_app.hpp"

#include <gtest/gtest.h>

#include "app/command_channel.hpp"
#include "base/random.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/mod/sync_line.hpp"

namespace vestrel::ui {
namespace {

// Counts each call, so a test can assert how many times the app showed, hid or closed the window.
struct RecordingWindow final : WindowControl {
  int shown = 0;
  int hidden = 0;
  int closed = 0;
  void show_and_focus() override { ++shown; }
  void hide() override { ++hidden; }
  void close() override { ++closed; }
};

// Keeps clipboard text in memory: read_text wraps it as SecretText, and clear counts the call and
// empties it. Tasks given to run_later are stored with their delay and never run by themselves, so
// a test fires one by indexing later.
struct FakeClipboard final : ClipboardAccess {
  std::optional<std::string> text;
  int clears = 0;
  std::optional<SecretText> read_text() override {
    if (!text) return std::nullopt;
    return SecretText(*text);
  }
  void clear() override {
    ++clears;
    text.reset();
  }
  bool write_secret_text(std::string_view t) override {
    // With refuse set, the write fails and leaves the text untouched, like a clipboard that
    // rejects the copy.
    if (refuse) return false;
    text = std::string(t);
    return true;
  }
  bool run_later(std::chrono::milliseconds delay, std::function<void()> task) override {
    // With no_timer set, the task is dropped and false is returned, so nothing is queued and no
    // delay is recorded.
    if (no_timer) return false;
    delays.push_back(delay);
    later.push_back(std::move(task));
    return true;
  }
  bool refuse = false;
  bool no_timer = false;  // the clearing thread cannot be started
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::function<void()>> later;
};

struct AppFixture {
  // auto_lock_minute is the length of one minute of the auto-lock setting; the idle tests shorten
  // it to seconds.
  explicit AppFixture(bool tray = true, std::chrono::milliseconds auto_lock_minute = std::chrono::minutes(1)) {
    // The sender goes into the app and the receiver stays in the fixture, so tests can poll each
    // command the app sends.
    auto [sender, rx] = make_command_channel();
    receiver.emplace(std::move(rx));
    clipboard = std::make_shared<FakeClipboard>();
    DesktopAppParts parts;
    parts.shared = shared;
    parts.commands = sender;
    // The slot and the fixture share one fake clipboard, so anything the app writes through the
    // slot shows up in clipboard->text.
    parts.copied = std::make_shared<CopiedCodeSlot>(clipboard);
    parts.tray_icon = tray;
    parts.auto_lock_minute = auto_lock_minute;
    parts.window = &window;
    // The lambda reads the fixture's idle member at each call, so a test changes the idle time by
    // assigning f.idle, and reset() leaves it empty.
    parts.idle = [this] { return idle; };
    parts.system_theme = [] { return SystemTheme::Light; };
    copied = parts.copied;
    // The app is built last, once every part is set, which is why it is held in an optional.
    app.emplace(std::move(parts));
  }
  // Pending clearing tasks hold the slot, which holds the clipboard: let them go.
  ~AppFixture() { clipboard->later.clear(); }

  // A frame of the application object alone, as the window draws it (no harness root window
  // above the central area).
  FrameOutcome frame(bool close_requested = false, std::optional<bool> focused = true) {
    // A frame drawn again (new characters met) takes the close request only once, as the window's.
    std::optional<FrameOutcome> outcome;
    // The harness may run this lambda more than once per frame; only the first run's outcome is
    // returned.
    harness.bare_frame([&] {
      // The close request is passed only while no outcome is stored yet, so later runs of the same
      // frame pass false.
      const FrameOutcome drawn = app->update(harness.ui(), close_requested && !outcome, focused);
      if (!outcome) outcome = drawn;
    });
    return *outcome;
  }
  // Points at the centre of the named node, then spends one frame each on hover, press and
  // release, so the widget sees a complete click.
  void click(std::string_view name) {
    harness.move_to(harness.node(name).rect.GetCenter());
    frame();
    harness.mouse(true);
    frame();
    harness.mouse(false);
    frame();
  }
  // Sets the phase directly under the lock, without going through an unlock flow.
  void unlock() { shared->lock()->phase = Phase::Unlocked{}; }
  bool locked() { return shared->lock()->phase.is<Phase::Locked>(); }

  test_support::FrameHarness harness;
  SharedUiHandle shared = std::make_shared<SharedUi>();
  std::optional<CommandReceiver> receiver;
  std::shared_ptr<FakeClipboard> clipboard;
  CopiedCodeHandle copied;
  RecordingWindow window;
  // Starts at 0 seconds so that no case locks by accident; an empty value stands for an idle time
  // the desktop cannot report.
  std::optional<std::uint64_t> idle = 0;
  std::optional<DesktopApp> app;
};

// Close hides the window only when a tray icon exists and close_to_tray is on. In the other three
// cases the close goes ahead and the remembered code, still on the clipboard, is cleared.
TEST(DesktopAppFrame, CloseGoesToTrayOnlyWithTrayAndSetting) {
  struct Case {
    bool tray;
    bool close_to_tray;
    bool hides;
  };
  for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                       Case{false, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "tray " << c.tray << " setting " << c.close_to_tray);
    AppFixture f(c.tray);
    f.shared->lock()->settings.close_to_tray = c.close_to_tray;
    f.copied->remember("123456");
    f.clipboard->text = "123456";
    const FrameOutcome outcome = f.frame(true);
    EXPECT_EQ(outcome.close_goes_ahead, !c.hides);
    EXPECT_EQ(f.window.hidden, c.hides ? 1 : 0);
    // Hiding keeps the copied code; ending the program takes it off the clipboard.
    EXPECT_EQ(f.clipboard->text.has_value(), c.hides);
  }
}

// One prepare_frame acts on a show request and a lock request from another thread and resets both,
// so a second call does not show the window again. Locking also closes the settings.
TEST(DesktopAppFrame, RequestsFromOtherThreadsAreActedOnOnce) {
  AppFixture f;
  f.unlock();
  f.app->settings_open = true;
  {
    auto state = f.shared->lock();
    state->show_requested = true;
    state->lock_requested = true;  // e.g. "Bloquear" in the tray menu
  }
  f.app->prepare_frame();
  EXPECT_EQ(f.window.shown, 1);
  EXPECT_TRUE(f.locked());
  EXPECT_FALSE(f.app->settings_open);
  f.app->prepare_frame();
  EXPECT_EQ(f.window.shown, 1);
  EXPECT_FALSE(f.shared->lock()->show_requested);

  // A quit request closes the window, marks the app as quitting and takes the copied code off the
  // clipboard.
  f.shared->lock()->quit_requested = true;
  f.copied->remember("654321");
  f.clipboard->text = "654321";
  f.app->prepare_frame();
  EXPECT_EQ(f.window.closed, 1);
  EXPECT_TRUE(f.app->quitting());
  EXPECT_FALSE(f.clipboard->text);
  // Once the app is quitting, a close request goes ahead.
  EXPECT_TRUE(f.frame(true).close_goes_ahead);
}

// The app locks once idle seconds reach minutes times the minute length: 15 × 60 s = 900, so 899
// stays unlocked and 900 locks. With a 2 000 ms minute, 1 minute is 2 s and 3 minutes are 6 s. A
// setting of 0 never locks, and a recovery key still on screen holds the lock off.
TEST(DesktopAppFrame, IdleAutoLockAtTheSetMinutes) {
  struct Case {
    std::uint32_t minutes;
    std::uint64_t idle_seconds;
    bool recovery_key_on_screen;
    bool locks;
    std::chrono::milliseconds minute = std::chrono::minutes(1);  // shortened by tests of the program
  };
  const Case cases[] = {
      {15, 899, false, false}, {15, 900, false, true},  {1, 60, false, true},
      {0, 1'000'000, false, false}, {15, 900, true, false},
      {1, 1, false, false, std::chrono::milliseconds(2'000)}, {1, 2, false, true, std::chrono::milliseconds(2'000)},
      {3, 5, false, false, std::chrono::milliseconds(2'000)}, {3, 6, false, true, std::chrono::milliseconds(2'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.minutes << " min of " << c.minute.count() << " ms, idle " << c.idle_seconds);
    AppFixture f(true, c.minute);
    f.unlock();
    {
      auto state = f.shared->lock();
      state->settings.auto_lock_minutes = c.minutes;
      if (c.recovery_key_on_screen) state->new_recovery_key.emplace();
    }
    f.idle = c.idle_seconds;
    f.app->prepare_frame();
    EXPECT_EQ(f.locked(), c.locks);
  }
}

// With no idle reading, the time since last_activity counts instead; moving it back 61 s passes
// the one-minute setting.
TEST(DesktopAppFrame, IdleFallsBackToLastActivity) {
  AppFixture f;
  f.unlock();
  f.shared->lock()->settings.auto_lock_minutes = 1;
  f.idle.reset();
  f.app->prepare_frame();
  EXPECT_FALSE(f.locked());
  f.app->last_activity -= std::chrono::seconds(61);
  f.app->prepare_frame();
  EXPECT_TRUE(f.locked());
}

// "Entrar novamente" and "Usar outro e-mail" put a sign-in screen in front of a vault that is
// still open: the idle check still locks it, and still waits for an unconfirmed recovery key.
TEST(DesktopAppFrame, IdleLocksAVaultOpenBehindTheSignInScreens) {
  // Each case puts a sign-in phase in front of an open vault, and checks whether the idle check
  // drops the key and empties the search while the phase stays as set.
  struct Case {
    const char* name;
    Phase phase;
    std::uint64_t idle_seconds;
    bool recovery_key_on_screen;
    bool locks;
  };
  const Case cases[] = {
      {"code asked for, idle the minute", Phase::AwaitingCode{"ana@exemplo.com"}, 60, false, true},
      {"e-mail entry, idle the minute", Phase::SignIn{}, 60, false, true},
      {"e-mail entry, idle less", Phase::SignIn{}, 59, false, false},
      {"code asked for, new recovery key unconfirmed", Phase::AwaitingCode{"ana@exemplo.com"}, 600, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppFixture f;
    // The search is filled so the test can see that locking empties it.
    f.app->search = "abc";
    {
      auto state = f.shared->lock();
      Key32 key;
      fill_random(key.span());
      // A vault with a random key makes vault_key_present true before the check, so a lock shows
      // as the key going away.
      state->vault.emplace(std::make_shared<VaultFile>(), new_uuid_v4(), key);
      state->phase = c.phase;
      state->settings.auto_lock_minutes = 1;
      if (c.recovery_key_on_screen) state->new_recovery_key.emplace();
    }
    f.idle = c.idle_seconds;
    f.app->prepare_frame();
    auto state = f.shared->lock();
    EXPECT_EQ(state->vault_key_present(), !c.locks);
    EXPECT_EQ(f.app->search.empty(), c.locks);
    EXPECT_TRUE(state->phase == c.phase) << "the sign-in screen stays in front";
  }
}

// Presses with the modifier held: the comma opens settings, F closes them and focuses the search
// field, and L locks and empties the search. While the phase is Locked the comma does nothing.
TEST(DesktopAppFrame, ShortcutsOnlyWhileUnlocked) {
  AppFixture f;
  auto press = [&](ImGuiKey key) {
    // The modifier is held through the tap's frame and released over another frame, so each press
    // starts from no modifier.
    f.harness.ui().input().modifiers(true, false, false, false);
    f.harness.tap(key);
    f.frame();
    f.harness.ui().input().modifiers(false, false, false, false);
    f.frame();
  };
  f.shared->lock()->phase = Phase::Locked{};
  press(ImGuiKey_Comma);
  EXPECT_FALSE(f.app->settings_open);

  f.unlock();
  // One frame after unlocking lets the app see the new phase before any shortcut is pressed.
  f.frame();
  press(ImGuiKey_Comma);
  EXPECT_TRUE(f.app->settings_open);
  press(ImGuiKey_F);
  EXPECT_FALSE(f.app->settings_open);
  // The request is taken by the search field in the same frame: the field holds the focus.
  EXPECT_FALSE(f.app->focus_search);
  EXPECT_EQ(ImGui::GetActiveID(), f.harness.node("Buscar códigos").id);
  f.app->search = "abc";
  press(ImGuiKey_L);
  EXPECT_TRUE(f.locked());
  EXPECT_TRUE(f.app->search.empty());
}

// A focused or unknown focus state asks for the focused interval; only an explicit false slows the
// app to the unfocused one.
TEST(DesktopAppFrame, CadenceAndThemeFlip) {
  AppFixture f;
  EXPECT_EQ(f.frame(false, true).next_frame, kFocusedFrameInterval);
  EXPECT_EQ(f.frame(false, std::nullopt).next_frame, kFocusedFrameInterval);
  EXPECT_EQ(f.frame(false, false).next_frame, kUnfocusedFrameInterval);
  // System follows the desktop (light here); Dark overrides it.
  EXPECT_EQ(f.app->clear_color(), palette_for(false).bg);
  f.shared->lock()->settings.theme = vestrel::ThemeChoice::Dark;
  // The theme change takes effect in the clear colour after the next frame.
  f.frame();
  EXPECT_EQ(f.app->clear_color(), palette_for(true).bg);
}

// Leaving Locked for Unlocked empties the password and recovery key inputs, turns recovery mode
// off and asks for field focus again.
TEST(DesktopAppFrame, PhaseChangeClearsTheInputsItLeaves) {
  AppFixture f;
  f.shared->lock()->phase = Phase::Locked{};
  // This first frame records Locked as the current phase, so the later unlock counts as a change.
  f.frame();
  f.app->password_input = SecretBytes{'s', 'e', 'c', 'r', 'e', 't'};
  f.app->recovery_key_input = SecretBytes{'k', 'e', 'y'};
  f.app->recovery_mode = true;
  f.app->focus_field = false;
  f.unlock();
  f.frame();
  EXPECT_TRUE(f.app->password_input.empty());
  EXPECT_TRUE(f.app->recovery_key_input.empty());
  EXPECT_FALSE(f.app->recovery_mode);
  EXPECT_TRUE(f.app->focus_field);
}

// Each sync status yields its line text. A status with a link sends a command when the link is
// clicked: SyncNow for Offline and Failed, ResendEmailCode for SessionExpired. Only the command's
// variant index is compared.
TEST(DesktopAppCodesView, SyncLineForEveryStatus) {
  struct Case {
    SyncStatus status;
    std::uint64_t pending;
    const char* text;
    const char* right;  // the link or the code count (no vault: links only)
    bool link;
    std::optional<WorkerCommand> sends;
  };
  const Case cases[] = {
      {SyncStatus::Synced, 0, "Sincronizado", nullptr, false, std::nullopt},
      {SyncStatus::Syncing, 0, "Sincronizando…", nullptr, false, std::nullopt},
      {SyncStatus::Offline, 0, "Offline", "Tentar de novo", true, WorkerCommand{WorkerCommand::SyncNow{}}},
      {SyncStatus::Offline, 1, "Offline · 1 alteração pendente", "Tentar de novo", true,
       WorkerCommand{WorkerCommand::SyncNow{}}},
      {SyncStatus::Offline, 12, "Offline · 12 alterações pendentes", "Tentar de novo", true,
       WorkerCommand{WorkerCommand::SyncNow{}}},
      {SyncStatus::SessionExpired, 0, "Sessão expirada", "Entrar novamente", true,
       WorkerCommand{WorkerCommand::ResendEmailCode{}}},
      {SyncStatus::Failed, 0, "Erro ao sincronizar", "Tentar de novo", true, WorkerCommand{WorkerCommand::SyncNow{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    AppFixture f;
    f.unlock();
    {
      auto state = f.shared->lock();
      state->sync_status = c.status;
      state->pending_changes = c.pending;
    }
    f.frame();
    EXPECT_TRUE(f.harness.has_node(c.text));
    if (c.link) {
      f.click(c.right);
      const auto polled = f.receiver->try_receive();
      ASSERT_EQ(polled.kind, CommandReceiver::Polled::Kind::Command);
      EXPECT_EQ(polled.command->value.index(), c.sends->value.index());
    }
  }
  // The code count, with a vault loaded.
  const Palette& palette = palette_for(true);
  // The count is given only with a known code count and a status whose right side is not a link: 1
  // is singular, 0 and 50 are plural, nullopt and Offline give none.
  EXPECT_EQ(sync_line(SyncStatus::Synced, 0, 1, palette).count, "1 código");
  EXPECT_EQ(sync_line(SyncStatus::Syncing, 0, 0, palette).count, "0 códigos");
  EXPECT_EQ(sync_line(SyncStatus::Synced, 0, 50, palette).count, "50 códigos");
  EXPECT_FALSE(sync_line(SyncStatus::Synced, 0, std::nullopt, palette).count);
  EXPECT_FALSE(sync_line(SyncStatus::Offline, 0, 3, palette).count);
  // Failed uses the danger colour and SessionExpired the warning colour. Offline, even with
  // pending changes, uses muted text.
  EXPECT_EQ(sync_line(SyncStatus::Failed, 0, 3, palette).color, palette.danger);
  EXPECT_EQ(sync_line(SyncStatus::SessionExpired, 0, 3, palette).color, palette.warning);
  EXPECT_EQ(sync_line(SyncStatus::Offline, 2, 3, palette).color, palette.text_muted);
}

// A saved outcome zeroes the pending changes, turns Offline into Synced while leaving Failed and
// Syncing as they were, posts the given toast and sends SyncSoon.
TEST(DesktopAppSaveResult, StatusCountToastAndSyncRequest) {
  struct Case {
    SyncStatus before;
    SyncStatus after;
  };
  for (const Case& c : {Case{SyncStatus::Synced, SyncStatus::Synced}, Case{SyncStatus::Offline, SyncStatus::Synced},
                       Case{SyncStatus::Failed, SyncStatus::Failed}, Case{SyncStatus::Syncing, SyncStatus::Syncing}}) {
    AppFixture f;
    // The lock is held for the whole case because show_save_result takes the locked state itself.
    auto state = f.shared->lock();
    state->sync_status = c.before;
    state->pending_changes = 3;
    f.app->show_save_result(*state, SaveOutcome::saved(), "Conta salva.");
    EXPECT_EQ(state->sync_status, c.after);
    EXPECT_EQ(state->pending_changes, 0u);
    ASSERT_TRUE(state->toast);
    EXPECT_EQ(state->toast->text, "Conta salva.");
    const auto polled = f.receiver->try_receive();
    ASSERT_EQ(polled.kind, CommandReceiver::Polled::Kind::Command);
    EXPECT_TRUE(polled.command->is<WorkerCommand::SyncSoon>());
  }
  AppFixture f;
  auto state = f.shared->lock();
  // no_vault posts no toast and sends no command.
  f.app->show_save_result(*state, SaveOutcome::no_vault(), "Conta salva.");
  EXPECT_FALSE(state->toast);
  EXPECT_EQ(f.receiver->try_receive().kind, CommandReceiver::Polled::Kind::Empty);
}

// The slot empties the clipboard only when the clipboard text equals the given code exactly, so
// "1234567" and absent text are left alone. In every case the slot forgets the code.
TEST(CopiedCode, ClearsOnlyWhileTheClipboardStillHoldsOurCode) {
  struct Case {
    std::optional<std::string> clipboard_now;
    bool cleared;
  };
  for (const Case& c : {Case{"123456", true}, Case{"something else", false}, Case{std::nullopt, false},
                       Case{"1234567", false}}) {
    auto clipboard = std::make_shared<FakeClipboard>();
    CopiedCodeSlot slot(clipboard);
    slot.remember("123456");
    clipboard->text = c.clipboard_now;
    slot.clear_clipboard_if_unchanged("123456");
    EXPECT_EQ(clipboard->clears, c.cleared ? 1 : 0);
    EXPECT_FALSE(slot.holds_code());
  }
  // A timer of an older copy leaves a newer code alone.
  auto clipboard = std::make_shared<FakeClipboard>();
  CopiedCodeSlot slot(clipboard);
  slot.remember("111111");
  slot.remember("222222");
  clipboard->text = "222222";
  // The timer of the older code finds the slot holding a newer one, so it neither clears the
  // clipboard nor forgets the code.
  slot.clear_clipboard_if_unchanged("111111");
  EXPECT_EQ(clipboard->clears, 0);
  EXPECT_TRUE(slot.holds_code());
  // clear_now clears without comparing the text.
  slot.clear_now();
  EXPECT_EQ(clipboard->clears, 1);
}

// A copy writes the code, posts kCopiedToast, records the account in last_copied and schedules one
// clearing task after kClipboardClearDelay. Running that task empties the clipboard while it still
// holds the code.
TEST(CopiedCode, CopyPostsTheToastAndClearsOnlyOurCodeLater) {
  AppFixture f;
  const Uuid account{};
  {
    auto state = f.shared->lock();
    f.app->copy_code_to_clipboard(account, "123456", *state);
    ASSERT_TRUE(state->toast);
    EXPECT_EQ(state->toast->text, kCopiedToast);
  }
  EXPECT_EQ(f.clipboard->text, "123456");
  ASSERT_TRUE(f.app->last_copied);
  EXPECT_EQ(f.app->last_copied->account, account);
  ASSERT_EQ(f.clipboard->later.size(), 1u);
  EXPECT_EQ(f.clipboard->delays[0], kClipboardClearDelay);
  f.clipboard->later[0]();
  EXPECT_FALSE(f.clipboard->text);

  // The user copied something else meanwhile: the timer leaves it alone.
  {
    auto state = f.shared->lock();
    f.app->copy_code_to_clipboard(account, "654321", *state);
  }
  f.clipboard->text = "the user's own text";
  // later[1] is the clearing task of the second copy.
  f.clipboard->later[1]();
  EXPECT_EQ(f.clipboard->text, "the user's own text");

  f.clipboard->refuse = true;
  auto state = f.shared->lock();
  f.app->copy_code_to_clipboard(account, "111111", *state);
  // A refused write posts the failure toast and schedules nothing, so later still holds two tasks.
  EXPECT_EQ(state->toast->text, kCopyFailedToast);
  EXPECT_EQ(f.clipboard->later.size(), 2u);
}

// When the clearing task cannot be scheduled, the copy is undone at once: one clear, an empty
// slot, no last_copied and the failure toast.
TEST(CopiedCode, ACopyWhoseClearingCannotBeScheduledIsTakenOffAtOnce) {
  AppFixture f;
  const Uuid account{};
  f.clipboard->no_timer = true;
  auto state = f.shared->lock();
  f.app->copy_code_to_clipboard(account, "123456", *state);
  ASSERT_TRUE(state->toast);
  EXPECT_EQ(state->toast->text, kCopyFailedToast);
  EXPECT_FALSE(f.clipboard->text) << "the code left on the clipboard with no timer to clear it";
  EXPECT_EQ(f.clipboard->clears, 1);
  EXPECT_FALSE(f.copied->holds_code());
  EXPECT_FALSE(f.app->last_copied);
}

}  // namespace
}  // namespace vestrel::ui
