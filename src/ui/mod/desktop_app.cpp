/*
 * Runs the window's frame cycle on the window thread. prepare_frame copies and clears the requests
 * that other threads leave in the shared state, acts on them after releasing the lock, and applies
 * the idle auto-lock. update then handles activity, the close request and the theme, takes the
 * shortcuts, and under one hold of the shared state reacts to phase changes and draws the central
 * view, the sheet and the toast; the add sheet's reads and the file writes run only after that
 * hold ends. lock_held expects the caller to hold the state, while lock_now locks it itself, so
 * lock_now must stay outside any hold.
 */
#include "ui/mod/desktop_app.hpp"

#include "core/text/utf8.hpp"
#include "ui/mod/toast.hpp"
#include "ui/mod/sync_line.hpp"
#include "ui/mod/unsynced_rows.hpp"
#include "ui/onboarding/layout.hpp"
#include "ui/onboarding/recovery_kit.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

using Clock = std::chrono::steady_clock;

// A press of Ctrl+key, taken from the widgets when it matches.
bool take_shortcut(ImGuiKey key) {
  // The global high route claims the Ctrl chord ahead of the focused widget's route, so Ctrl+F or
  // Ctrl+L still fire while a text field has the keyboard focus.
  return ImGui::Shortcut(ImGuiMod_Ctrl | key, 0, ImGuiInputFlags_RouteGlobalHigh);
}

// Releases the block, which the allocator zero-fills (clear() would leave the bytes in place).
void empty_secret(SecretBytes& text) { SecretBytes().swap(text); }

}  // namespace

// last_activity starts at construction, so the fallback idle count measures from startup until the
// first input.
DesktopApp::DesktopApp(DesktopAppParts parts) : last_activity(Clock::now()), parts_(std::move(parts)) {}

void DesktopApp::prepare_frame() {
  bool show = false;
  bool lock = false;
  bool quit = false;
  Phase phase;
  {
    auto state = parts_.shared->lock();
    // Show and lock are swapped back to false so each request is acted on once; quit is only read,
    // so every later frame sees it too. All three are acted on after this block, because lock_now
    // locks the state itself.
    show = std::exchange(state->show_requested, false);
    lock = std::exchange(state->lock_requested, false);
    quit = state->quit_requested;
    phase = state->phase;
  }
  if (show && parts_.window != nullptr) parts_.window->show_and_focus();
  if (lock) lock_now();
  // quitting_ lets the next close request through in update without the close-to-tray check.
  if (quit) {
    clear_copied_code_now(parts_.copied);
    quitting_ = true;
    if (parts_.window != nullptr) parts_.window->close();
  }
  // The idle check runs while the code list is in front and also while a vault key is in memory
  // behind another screen: "Entrar novamente" and "Usar outro e-mail" show the sign-in screens
  // over a vault that is still open.
  std::uint32_t minutes = 0;
  bool check_idle = false;
  {
    auto state = parts_.shared->lock();
    minutes = state->settings.auto_lock_minutes;
    // An unconfirmed new recovery key stays on screen until the user has saved it.
    check_idle = (phase.is<Phase::Unlocked>() || state->vault_key_present()) && !state->idle_lock_waits();
  }
  // A setting of zero minutes turns the auto-lock off.
  if (minutes == 0 || !check_idle) return;
  // The desktop-wide idle time comes first; without a source, or when it cannot tell, the window's
  // own last_activity is used, floored to whole seconds (89.9 s counts as 89).
  std::optional<std::uint64_t> idle = parts_.idle ? parts_.idle() : std::nullopt;
  if (!idle) {
    const auto now = Clock::now();
    idle =
        now > last_activity
            ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - last_activity).count())
            : 0;
  }
  // With 5 minutes and the default 60000 ms per minute the limit is 300000 ms, so an idle time of
  // 300 s (300000 ms) locks. Tests can shorten auto_lock_minute.
  const auto limit_ms = std::uint64_t{minutes} * static_cast<std::uint64_t>(parts_.auto_lock_minute.count());
  if (*idle * 1000 >= limit_ms) lock_now();
}

// The caller already holds the shared state; this clears the clipboard slot, locks the vault and
// drops everything the unlocked view showed or typed.
void DesktopApp::lock_held(SharedUiState& state) {
  clear_copied_code_now(parts_.copied);
  state.lock_vault();
  code_list_.clear();
  sheet.reset();
  settings_open = false;
  search.clear();
  // Swapping with an empty buffer releases the password's block instead of leaving its bytes in
  // place.
  empty_secret(password_input);
  selected.reset();
}

void DesktopApp::lock_now() {
  auto state = parts_.shared->lock();
  lock_held(*state);
}

void DesktopApp::on_exit() { clear_copied_code_now(parts_.copied); }

// The shortcuts work only in the unlocked phase; lock and settings also work with a sheet open.
void DesktopApp::shortcuts(Ui& ui) {
  (void)ui;
  bool unlocked = false;
  {
    auto state = parts_.shared->lock();
    unlocked = state->phase.is<Phase::Unlocked>();
  }
  if (!unlocked) return;
  if (take_shortcut(ImGuiKey_L)) lock_now();
  if (take_shortcut(ImGuiKey_Comma)) settings_open = !settings_open;
  // With a sheet open these two presses are left to the sheet.
  if (sheet) return;
  if (take_shortcut(ImGuiKey_N)) open_add_sheet();
  // Settings close so the codes view, and with it the search field that consumes focus_search, is
  // drawn.
  if (take_shortcut(ImGuiKey_F)) {
    settings_open = false;
    focus_search = true;
  }
}

FrameOutcome DesktopApp::update(Ui& ui, bool close_requested, std::optional<bool> focused) {
  FrameOutcome outcome;
  // An unknown focus state counts as focused, here and for the frame interval.
  onboarding.window_focused = focused.value_or(true);
  const ImGuiIO& io = ImGui::GetIO();
  // Wheel movement, typed characters or any input event processed this frame counts as activity
  // for the fallback idle count.
  if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f || io.InputQueueCharacters.Size > 0 ||
      ImGui::GetCurrentContext()->InputEventsTrail.Size > 0) {
    last_activity = Clock::now();
  }

  // Without a quit, close-to-tray with a tray icon only hides the window and the close is held
  // back; otherwise the copied code leaves the clipboard and the close goes ahead.
  if (close_requested) {
    if (quitting_) {
      outcome.close_goes_ahead = true;
    } else {
      bool to_tray = false;
      {
        auto state = parts_.shared->lock();
        to_tray = state->settings.close_to_tray;
      }
      if (to_tray && parts_.tray_icon) {
        if (parts_.window != nullptr) parts_.window->hide();
      } else {
        clear_copied_code_now(parts_.copied);
        outcome.close_goes_ahead = true;
      }
    }
  }

  ThemeChoice choice;
  {
    auto state = parts_.shared->lock();
    choice = state->settings.theme;
  }
  // Without a system theme source the tracker is told the system theme is unknown.
  const auto system_theme = parts_.system_theme ? parts_.system_theme : std::function<SystemTheme()>([] {
    return SystemTheme::Unknown;
  });
  const Palette& palette = theme_.update(choice, system_theme, ui.fonts(), parts_.title_bar);

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_draw_color(palette.bg));
  // The frame is cleared to the background colour already: painting it again over the whole
  // window would only cost fill time (a software renderer shades every pixel of it).
  const ImGuiWindowFlags background =
      clear_color() == palette.bg ? ImGuiWindowFlags_NoBackground : ImGuiWindowFlags_None;
  ImGui::Begin("##central", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoMove | background);
  // Begin has already taken the pushed style, so it is popped right away and does not reach the
  // content.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);

  // Runs before the hold because shortcuts and lock_now take the state's lock themselves.
  shortcuts(ui);
  {
    auto state = parts_.shared->lock();
    // The first frame has no last phase and counts as a change.
    if (!last_phase || !(*last_phase == state->phase)) {
      focus_field = true;
      // The screen that showed the active field is gone: so is the editor's copy of its text.
      release_active_field();
      // Leaving the lock screen for the vault empties the typed password and recovery key.
      if (last_phase && last_phase->is<Phase::Locked>() && state->phase.is<Phase::Unlocked>()) {
        empty_secret(password_input);
        empty_secret(recovery_key_input);
        recovery_mode = false;
      }
      // Leaving the password creation screen, by any route, empties both password buffers.
      if (last_phase && last_phase->is<Phase::CreatePassword>()) {
        empty_secret(password_input);
        empty_secret(confirm_input);
      }
      last_phase = state->phase;
      // Outside the unlocked phase the sheet, the settings view and the cached rows are dropped.
      if (!state->phase.is<Phase::Unlocked>()) {
        sheet.reset();
        settings_open = false;
        code_list_.clear();
      }
    }
    // A confirmation (with a typed "EXCLUIR", say) never outlives the page or the account it
    // was opened for.
    if (!settings_open || !state->phase.is<Phase::Unlocked>()) settings_page_result.dialog.reset();
    // The outcomes of the writes done after the previous frame's hold are posted first, so their
    // toasts show in this frame.
    post_file_write_outcomes(*state);
    finish_kit_save(*state);
    show_main(ui, *state, palette);
    // The central window ends before the sheet is drawn, so the sheet lies over it.
    ImGui::End();

    // While a new recovery key is on screen the sheet is neither drawn nor closed.
    if (state->phase.is<Phase::Unlocked>() && !state->new_recovery_key) show_open_sheet(ui, *state, palette);

    std::optional<PostedToast> toast;
    if (state->toast) toast = PostedToast{state->toast->text, state->toast->posted};
    show_toast(ui, toast, Clock::now(), palette);
    // When show_toast leaves the local copy empty, the shared toast is dropped as well.
    if (!toast) state->toast.reset();
  }
  // The add sheet's file dialog and clipboard read wait on the desktop: never inside the hold.
  run_add_sheet_read(ui);
  // Likewise the kit's and the autostart entry's writes, which wait on the disk.
  run_file_writes(ui);

  // 33 ms between frames while focused, 1000 ms otherwise.
  outcome.next_frame = focused.value_or(true) ? kFocusedFrameInterval : kUnfocusedFrameInterval;
  return outcome;
}

void DesktopApp::show_main(Ui& ui, SharedUiState& shared, const Palette& palette) {
  const float available = ImGui::GetContentRegionAvail().y;
  // A new recovery key takes over the screen even in the unlocked phase, until it is confirmed.
  if (shared.new_recovery_key || !shared.phase.is<Phase::Unlocked>()) {
    ImGui::BeginChild("##onboarding", ImVec2(0.0f, 0.0f), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
    if (shared.new_recovery_key) {
      const SecretBytes grouped = grouped_recovery_key(shared.new_recovery_key->span());
      show_recovery_kit_screen(ui, screen_top_space(available, kRecoveryKitScreenHeight), palette, as_text(grouped),
                               shared);
    } else if (shared.phase.is<Phase::Busy>()) {
      show_busy_screen(screen_top_space(available, kBusyScreenHeight), palette, ui);
    } else if (shared.phase.is<Phase::SignIn>()) {
      show_sign_in_screen(ui, screen_top_space(available, kSignInScreenHeight), palette, shared);
    } else if (const auto* awaiting = std::get_if<Phase::AwaitingCode>(&shared.phase.value)) {
      // The email is copied before the screen draws with it.
      const std::string email = awaiting->email;
      show_code_entry_screen(ui, screen_top_space(available, kCodeScreenHeight), palette, email, shared);
    } else if (shared.phase.is<Phase::CreatePassword>()) {
      show_create_password_screen(ui, screen_top_space(available, kCreatePasswordScreenHeight), palette, shared);
    } else if (shared.phase.is<Phase::Locked>()) {
      show_unlock_screen(ui, screen_top_space(available, kUnlockScreenHeight), shared, palette);
    }
    ImGui::EndChild();
    return;
  }
  if (shared.phase.is<Phase::Unlocked>()) {
    if (settings_open) {
      show_settings_view(ui, shared, palette);
    } else {
      show_codes_view(ui, shared, palette);
    }
  }
}

void DesktopApp::show_codes_view(Ui& ui, SharedUiState& shared, const Palette& palette) {
  ImGuiWindow* central = ImGui::GetCurrentWindow();
  const ImVec2 origin = central->DC.CursorPos;
  const ImVec2 window_pos = ImGui::GetWindowPos();
  const float width = ImGui::GetWindowWidth();
  // The top bar frame: margins left 16, right 12, top 12, bottom 10.
  central->DC.CursorPos = origin + ImVec2(16.0f, 12.0f);
  ImGui::BeginGroup();
  codes_top_bar(ui, palette, shared, std::max(0.0f, width - 16.0f - 12.0f));
  ImGui::EndGroup();
  // The list area starts 10 below the bottom of the bar's group.
  central->DC.CursorPos = ImVec2(origin.x, ImGui::GetItemRectMax().y + 10.0f);

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float top = ImGui::GetCursorScreenPos().y;
  // The half-pixel offset puts the 1-pixel line on pixel centres.
  draw->AddLine(ImVec2(window_pos.x, top + 0.5f), ImVec2(window_pos.x + width, top + 0.5f),
                to_draw_color(palette.border), 1.0f);
  const float bottom = window_pos.y + ImGui::GetWindowHeight();
  const ImRect strip(window_pos.x, bottom - kSyncStripHeight, window_pos.x + width, bottom);
  draw->AddLine(ImVec2(strip.Min.x, strip.Min.y + 0.5f), ImVec2(strip.Max.x, strip.Min.y + 0.5f),
                to_draw_color(palette.border), 1.0f);

  const std::optional<std::size_t> accounts =
      shared.vault ? std::optional<std::size_t>(shared.vault->model.accounts.size()) : std::nullopt;
  const SyncLine line = sync_line(shared.sync_status, shared.pending_changes, accounts, palette);
  const float middle = strip.GetCenter().y;
  ImFont* glyph_font = ui.fonts().get(FontFamily::Proportional, 14.0f);
  ImFont* text_font = ui.fonts().get(FontFamily::Proportional, 12.5f);
  const std::string glyph = utf8_of(line.glyph);
  const ImVec2 glyph_size = text_size(glyph_font, 14.0f, glyph);
  float x = strip.Min.x + 16.0f;
  draw->AddText(glyph_font, 14.0f, ImVec2(x, middle - glyph_size.y / 2.0f), to_draw_color(line.color),
                glyph.c_str());
  x += glyph_size.x + 6.0f;
  const ImVec2 label_size = text_size(text_font, 12.5f, line.text);
  draw->AddText(text_font, 12.5f, ImVec2(x, middle - label_size.y / 2.0f), to_draw_color(line.color),
                line.text.c_str());
  ui.publish(make_node(AccessRole::Label, line.text,
                       ImRect(ImVec2(x, middle - label_size.y / 2.0f), ImVec2(x + label_size.x, middle + label_size.y / 2.0f)),
                       0));
  // The right end of the strip shows either the count or the link, never both.
  if (line.count) {
    const ImVec2 size = text_size(text_font, 12.5f, *line.count);
    const ImVec2 at(strip.Max.x - 16.0f - size.x, middle - size.y / 2.0f);
    draw->AddText(text_font, 12.5f, at, to_draw_color(palette.text_faint), line.count->c_str());
    ui.publish(make_node(AccessRole::Label, *line.count, ImRect(at, ImVec2(at.x + size.x, at.y + size.y)), 0));
  } else if (line.link) {
    const ImVec2 size = text_size(ui.fonts().get(FontFamily::Proportional, 13.0f), 13.0f, *line.link);
    // The cursor is restored after the link so that placing it does not move the list's layout.
    const ImVec2 backup = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(strip.Max.x - 16.0f - size.x, middle - size.y / 2.0f));
    const Response link = link_button(ui, palette.text_muted, palette.text_faint, *line.link);
    if (link.clicked && line.link_command) {
      parts_.commands.send(*line.link_command);
    }
    ImGui::SetCursorScreenPos(backup);
  }

  // Without an open vault there is no list; the bar and the strip still show.
  if (!shared.vault) return;
  // The list fills the space from the separator down to the strip.
  ImGui::SetCursorScreenPos(ImVec2(window_pos.x, top + 1.0f));
  const float list_height = std::max(1.0f, strip.Min.y - (top + 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  // The style var is popped in both branches, and EndChild runs whether or not BeginChild returned
  // true, as the toolkit requires.
  if (ImGui::BeginChild("##codes_area", ImVec2(width, list_height), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                            ImGuiWindowFlags_NoScrollWithMouse)) {
    ImGui::PopStyleVar();
    show_code_list(ui, palette, shared);
  } else {
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();
}

void DesktopApp::show_save_result(SharedUiState& shared, const SaveOutcome& outcome, std::string_view success_text) {
  // NoVault shows nothing, not even a toast.
  if (outcome.kind() == SaveOutcome::Kind::NoVault) return;
  if (outcome.kind() == SaveOutcome::Kind::Saved) {
    // After a save the pending count comes from the vault file. Synced with pending rows becomes
    // Syncing; Offline with none pending becomes Synced; Offline with 3 pending stays Offline. A
    // sync is requested in each case.
    const std::uint64_t pending = count_unsynced_rows(shared.vault_file);
    if (shared.sync_status == SyncStatus::Synced && pending > 0) shared.sync_status = SyncStatus::Syncing;
    if (shared.sync_status == SyncStatus::Offline && pending == 0) shared.sync_status = SyncStatus::Synced;
    shared.pending_changes = pending;
    parts_.commands.send(WorkerCommand{WorkerCommand::SyncSoon{}});
  }
  // When no toast text comes back, any toast already posted stays.
  if (const auto text = save_result_toast(outcome, success_text)) {
    shared.toast = Toast{std::string(*text), Clock::now()};
  }
}

}  // namespace vestrel::ui

namespace vestrel::ui {

void DesktopApp::copy_code_to_clipboard(const Uuid& account, std::string_view code, SharedUiState& shared) {
  // Without a slot, a clipboard or a successful write, only the failure toast is posted and
  // nothing is remembered.
  ClipboardAccess* clipboard = parts_.copied ? parts_.copied->clipboard() : nullptr;
  if (clipboard == nullptr || !clipboard->write_secret_text(code)) {
    shared.toast = Toast{std::string(kCopyFailedToast), std::chrono::steady_clock::now()};
    return;
  }
  parts_.copied->remember(code);
  // The task holds the slot's handle and its own SecretText made from the code, and clears the
  // clipboard after the delay only if the clipboard still holds that code.
  const bool scheduled = clipboard->run_later(parts_.clipboard_clear_delay,
                                              [slot = parts_.copied, text = std::make_shared<SecretText>(code)] {
                                                slot->clear_clipboard_if_unchanged(text->view());
                                              });
  if (!scheduled) {
    // Nothing would take the code off the clipboard later: it goes now, and the copy failed.
    parts_.copied->clear_now();
    shared.toast = Toast{std::string(kCopyFailedToast), std::chrono::steady_clock::now()};
    return;
  }
  // The copy time drives the row's check mark, and the toast uses the same instant.
  last_copied = LastCopied{account, std::chrono::steady_clock::now()};
  shared.toast = Toast{std::string(kCopiedToast), last_copied->at};
}

}  // namespace vestrel::ui
