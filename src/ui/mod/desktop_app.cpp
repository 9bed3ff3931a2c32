#include "ui/mod/desktop_app.hpp"

#include "ui/mod/toast.hpp"
#include "ui/onboarding/layout.hpp"

namespace vestrel::ui {
namespace {

using Clock = std::chrono::steady_clock;

ThemeChoice ui_theme_choice(vestrel::ThemeChoice choice) {
  return static_cast<ThemeChoice>(static_cast<std::uint8_t>(choice));
}

// A press of Ctrl+key, taken from the widgets when it matches.
bool take_shortcut(ImGuiKey key) {
  return ImGui::Shortcut(ImGuiMod_Ctrl | key, 0, ImGuiInputFlags_RouteGlobalHigh);
}

std::uint64_t count_unsynced_rows(VaultFile& file) {
  auto hold = file.lock();
  std::uint64_t pending = 0;
  for (const auto& row : hold.data().events) pending += row.seq.has_value() ? 0 : 1;
  return pending;
}

}  // namespace

DesktopApp::DesktopApp(DesktopAppParts parts) : last_activity(Clock::now()), parts_(std::move(parts)) {}

void DesktopApp::prepare_frame() {
  bool show = false;
  bool lock = false;
  bool quit = false;
  Phase phase;
  {
    auto state = parts_.shared->lock();
    show = std::exchange(state->show_requested, false);
    lock = std::exchange(state->lock_requested, false);
    quit = state->quit_requested;
    phase = state->phase;
  }
  if (show && parts_.window != nullptr) parts_.window->show_and_focus();
  if (lock) lock_now();
  if (quit) {
    clear_copied_code_now(parts_.copied);
    quitting_ = true;
    if (parts_.window != nullptr) parts_.window->close();
  }
  if (phase.is<Phase::Unlocked>()) {
    std::uint32_t minutes = 0;
    bool recovery_key_on_screen = false;
    {
      auto state = parts_.shared->lock();
      minutes = state->settings.auto_lock_minutes;
      recovery_key_on_screen = state->new_recovery_key.has_value();
    }
    // An unconfirmed new recovery key stays on screen until the user has saved it.
    if (minutes != 0 && !recovery_key_on_screen) {
      std::optional<std::uint64_t> idle = parts_.idle ? parts_.idle() : std::nullopt;
      if (!idle) {
        const auto now = Clock::now();
        idle = now > last_activity
                   ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - last_activity).count())
                   : 0;
      }
      if (*idle >= std::uint64_t{minutes} * 60) lock_now();
    }
  }
}

void DesktopApp::lock_held(SharedUiState& state) {
  clear_copied_code_now(parts_.copied);
  state.lock_vault();
  settings_open = false;
  search.clear();
  password_input.clear();
  selected.reset();
}

void DesktopApp::lock_now() {
  auto state = parts_.shared->lock();
  lock_held(*state);
}

void DesktopApp::on_exit() { clear_copied_code_now(parts_.copied); }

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
  if (take_shortcut(ImGuiKey_F)) {
    settings_open = false;
    focus_search = true;
  }
}

FrameOutcome DesktopApp::update(Ui& ui, bool close_requested, std::optional<bool> focused) {
  FrameOutcome outcome;
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f || io.InputQueueCharacters.Size > 0 ||
      ImGui::GetCurrentContext()->InputEventsTrail.Size > 0) {
    last_activity = Clock::now();
  }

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

  vestrel::ThemeChoice choice;
  {
    auto state = parts_.shared->lock();
    choice = state->settings.theme;
  }
  const auto system_theme = parts_.system_theme ? parts_.system_theme : std::function<SystemTheme()>([] {
    return SystemTheme::Unknown;
  });
  const Palette& palette = theme_.update(ui_theme_choice(choice), system_theme, ui.fonts(), parts_.title_bar);

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_draw_color(palette.bg));
  ImGui::Begin("##central", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoMove);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);

  shortcuts(ui);
  {
    auto state = parts_.shared->lock();
    if (!last_phase || !(*last_phase == state->phase)) {
      focus_field = true;
      if (last_phase && last_phase->is<Phase::Locked>() && state->phase.is<Phase::Unlocked>()) {
        password_input.clear();
        recovery_key_input.clear();
        recovery_mode = false;
      }
      if (last_phase && last_phase->is<Phase::CreatePassword>()) {
        password_input.clear();
        confirm_input.clear();
      }
      last_phase = state->phase;
      if (!state->phase.is<Phase::Unlocked>()) settings_open = false;
    }
    show_main(ui, *state, palette);
    ImGui::End();

    std::optional<PostedToast> toast;
    if (state->toast) toast = PostedToast{state->toast->text, state->toast->posted};
    show_toast(ui, toast, Clock::now(), palette);
    if (!toast) state->toast.reset();
  }

  outcome.next_frame = focused.value_or(true) ? kFocusedFrameInterval : kUnfocusedFrameInterval;
  return outcome;
}

void DesktopApp::show_main(Ui& ui, SharedUiState& shared, const Palette& palette) {
  const float available = ImGui::GetContentRegionAvail().y;
  if (shared.phase.is<Phase::Busy>()) {
    show_busy_screen(screen_top_space(available, kBusyScreenHeight), palette, ui);
  }
  // The screens of the other phases land with their views.
}

void DesktopApp::show_save_result(SharedUiState& shared, const SaveOutcome& outcome, std::string_view success_text) {
  if (outcome.kind() == SaveOutcome::Kind::NoVault) return;
  if (outcome.kind() == SaveOutcome::Kind::Saved) {
    const std::uint64_t pending = shared.vault_file ? count_unsynced_rows(*shared.vault_file) : 0;
    if (shared.sync_status == SyncStatus::Synced && pending > 0) shared.sync_status = SyncStatus::Syncing;
    if (shared.sync_status == SyncStatus::Offline && pending == 0) shared.sync_status = SyncStatus::Synced;
    shared.pending_changes = pending;
    parts_.commands.send(WorkerCommand{WorkerCommand::SyncSoon{}});
  }
  if (const auto text = save_result_toast(outcome, success_text)) {
    shared.toast = Toast{std::string(*text), Clock::now()};
  }
}

}  // namespace vestrel::ui

namespace vestrel::ui {

void DesktopApp::copy_code_to_clipboard(const Uuid& account, std::string_view code, SharedUiState& shared) {
  ClipboardAccess* clipboard = parts_.copied ? parts_.copied->clipboard() : nullptr;
  if (clipboard == nullptr || !clipboard->write_secret_text(code)) {
    shared.toast = Toast{std::string(kCopyFailedToast), std::chrono::steady_clock::now()};
    return;
  }
  parts_.copied->remember(code);
  copied_account = account;
  copied_at = std::chrono::steady_clock::now();
  shared.toast = Toast{std::string(kCopiedToast), copied_at};
  clipboard->run_later(parts_.clipboard_clear_delay,
                       [slot = parts_.copied, text = std::make_shared<SecretText>(code)] {
                         slot->clear_clipboard_if_unchanged(text->view());
                       });
}

}  // namespace vestrel::ui
