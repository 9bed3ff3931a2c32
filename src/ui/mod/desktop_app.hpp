#pragma once
// The window's application object: one per process, driven by the window loop on the window
// thread. Each loop turn calls prepare_frame (requests left by other threads and the tray: show,
// lock, quit; the idle auto-lock), then update inside a toolkit frame (activity, the close
// request, the theme, the shortcuts, the phase change, the central view, the toast and the
// cadence of the next frame). The window talks to the worker only through `commands`; other
// threads talk to the window only through SharedUiState and repaint requests.
//
// The desktop itself is reached through WindowControl and IdleSource, so the whole cycle runs in
// headless test frames.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clipboard/copied_code_slot.hpp"
#include "app/command_sender.hpp"
#include "app/shared_ui_state.hpp"
#include "base/secret_bytes.hpp"
#include "core/uuid/uuid.hpp"
#include "ui/codes/code_list_model.hpp"
#include "ui/codes/code_row.hpp"
#include "ui/mod/open_sheet.hpp"
#include "platform/autostart_entry.hpp"
#include "platform/posix_file.hpp"
#include "ui/mod/desktop_files.hpp"
#include "ui/mod/save_result.hpp"
#include "ui/settings/settings_dialog.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/theme.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

// What the frame asks of the desktop window (the SDL shell; a recorder in tests).
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void show_and_focus() = 0;  // visible, not minimised, focused
  virtual void hide() = 0;
  virtual void close() = 0;  // ends the window loop
};

// Whole seconds since the desktop's last input (any program's), or none when it cannot tell.
using IdleSource = std::function<std::optional<std::uint64_t>()>;

inline constexpr std::chrono::milliseconds kFocusedFrameInterval{33};
inline constexpr std::chrono::milliseconds kClipboardClearDelay{30'000};
inline constexpr std::string_view kCopiedToast = "Código copiado. Ele sai da área de transferência em 30 s.";
inline constexpr std::string_view kCopyFailedToast = "Não foi possível copiar.";
inline constexpr std::chrono::milliseconds kUnfocusedFrameInterval{1000};

// Content heights that centre the onboarding screens vertically.
inline constexpr float kBusyScreenHeight = 60.0f;
inline constexpr float kRecoveryKitScreenHeight = 480.0f;
inline constexpr float kSignInScreenHeight = 300.0f;
inline constexpr float kCodeScreenHeight = 320.0f;
inline constexpr float kCreatePasswordScreenHeight = 420.0f;
inline constexpr float kUnlockScreenHeight = 320.0f;

struct DesktopAppParts {
  SharedUiHandle shared;
  CommandSender commands{nullptr};
  CopiedCodeHandle copied;
  bool tray_icon = false;  // closing hides the window only while a tray icon exists
  WindowControl* window = nullptr;
  IdleSource idle;
  std::function<SystemTheme()> system_theme;
  ThemeTracker::TitleBarHook title_bar;
  std::chrono::milliseconds clipboard_clear_delay = kClipboardClearDelay;
  std::chrono::milliseconds auto_lock_minute{60'000};  // one minute of the auto-lock setting
  // The Unix time of the code list (seconds with their fraction); the system clock when unset.
  std::function<double()> unix_time;
  AddSheetServices add_sheet;  // the screen, the clipboard and the open dialog of the add sheet
  // The settings page: the autostart entry (none: reads off), the writer of "settings.json"
  // (empty: the data folder's file) and the system's handler for web addresses.
  StartWithSession start_with_session;
  std::function<void(const Settings&)> save_settings;
  std::function<void(std::string_view)> open_url;
  std::shared_ptr<DesktopFiles> files;  // the save dialog; none: saving the kit fails with its toast
  // Writes the recovery kit and the autostart entry; empty: write_file_through_fresh_tmp.
  WholeFileWriter write_file;
  std::function<std::chrono::system_clock::time_point()> wall_clock;  // the kit's date; none: the system's
};

// The recovery kit's save dialog while it is open, shared with the thread that answers it.
struct KitSaveSlot {
  std::mutex mutex;
  bool open = false;                    // asked and not yet acted on
  std::optional<SaveFileAnswer> answer;  // set by the dialog's thread
};

// A rendered recovery kit waiting for the end of the frame's hold to be written.
struct KitWrite {
  std::filesystem::path path;
  SecretBytes page;
};

// File writes a frame asks for while it holds the state and carries out after the hold (a slow
// disk or USB stick must not hold up the threads waiting for the state), and their outcomes,
// shown by the next frame.
struct PendingFileWrites {
  std::optional<KitWrite> kit;
  std::optional<bool> start_with_session;  // the switch's new position
  std::optional<bool> kit_written;
  bool start_with_session_failed = false;
};

// The onboarding screens' own state, kept from frame to frame on the window thread.
struct OnboardingState {
  bool window_focused = true;
  std::shared_ptr<KitSaveSlot> kit_save = std::make_shared<KitSaveSlot>();
};

struct LastCopied {
  Uuid account;
  std::chrono::steady_clock::time_point at;
};

struct FrameOutcome {
  bool close_goes_ahead = false;  // the window's close request was let through
  std::chrono::milliseconds next_frame = kFocusedFrameInterval;
};

class DesktopApp {
 public:
  explicit DesktopApp(DesktopAppParts parts);

  // Before the interface of every frame.
  void prepare_frame();
  // Builds the frame inside a toolkit frame. `close_requested`: the window's close came in this
  // frame; `focused`: whether the window has the keyboard focus (none when unknown).
  FrameOutcome update(Ui& ui, bool close_requested, std::optional<bool> focused);
  // Locks at once; takes the SharedUiState mutex itself (never call it inside the frame's hold).
  void lock_now();
  // When the window loop ends: the copied code leaves the clipboard if it is still there.
  void on_exit();
  // The background of the last resolved theme (the dark one before the first).
  [[nodiscard]] Color clear_color() const { return theme_.clear_color(); }
  [[nodiscard]] bool quitting() const { return quitting_; }

  // The central area's content for the phase, drawn with the frame's hold of the state.
  void show_main(Ui& ui, SharedUiState& shared, const Palette& palette);
  // The common end of a local account change: the toast, and after a success the pending count,
  // the sync status and a sync request.
  void show_save_result(SharedUiState& shared, const SaveOutcome& outcome, std::string_view success_text);

  // The onboarding screens (each inside the frame's hold of the state).
  void show_sign_in_screen(Ui& ui, float top_space, const Palette& palette, SharedUiState& shared);
  void show_code_entry_screen(Ui& ui, float top_space, const Palette& palette, const std::string& email,
                              SharedUiState& shared);
  void show_create_password_screen(Ui& ui, float top_space, const Palette& palette, SharedUiState& shared);
  void show_unlock_screen(Ui& ui, float top_space, SharedUiState& shared, const Palette& palette);
  void show_recovery_kit_screen(Ui& ui, float top_space, const Palette& palette, std::string_view grouped_key,
                                SharedUiState& shared);
  // Acts on an answered save dialog of the recovery kit: renders the kit for the write after the
  // hold (or posts the failure toast).
  void finish_kit_save(SharedUiState& shared);

  // Puts `code` on the clipboard, marks the account as just copied, posts the toast and schedules
  // the clearing (only while the clipboard still holds this code). Called inside the frame's hold.
  void copy_code_to_clipboard(const Uuid& account, std::string_view code, SharedUiState& shared);

  // Screen fields (the screens of the later views read and write them).
  bool settings_open = false;
  bool focus_search = false;
  bool focus_field = true;
  std::string search;
  std::optional<Uuid> selected;
  SecretBytes password_input;  // zero-filling: the master password and the recovery key
  SecretBytes confirm_input;
  SecretBytes recovery_key_input;
  bool recovery_mode = false;
  // The onboarding inputs.
  std::string email_input;  // never emptied by the screens
  std::string code_input;   // ASCII digits only, at most six; emptied when sent
  bool kit_saved = false;   // the recovery kit's "saved" switch
  std::optional<Phase> last_phase;
  // The account whose code was copied last and the moment of the copy (the row's check mark).
  std::optional<LastCopied> last_copied;
  std::chrono::steady_clock::time_point last_activity;
  // The settings page's outcome; its open confirmation is kept between frames while the page
  // shows, and dropped when the page closes or the vault leaves the unlocked phase.
  SettingsPageResult settings_page_result;

  // The sheet over the main view, and the one that takes over when it closes (filled only by the
  // edit sheet's delete button, so the confirmation is drawn from the next frame on).
  std::optional<OpenSheet> sheet;
  std::optional<OpenSheet> next_sheet;
  OnboardingState onboarding;

 private:
  void lock_held(SharedUiState& state);
  void show_codes_view(Ui& ui, SharedUiState& shared, const Palette& palette);
  void show_settings_view(Ui& ui, SharedUiState& shared, const Palette& palette);
  void settings_top_bar(Ui& ui, const Palette& palette);
  void show_settings_page_body(Ui& ui, const Palette& palette, SettingsPageResult& result, SharedUiState& shared);
  void settings_page(Ui& ui, const Palette& palette, SettingsPageResult& result, SharedUiState& shared);
  void show_confirm_dialogs(Ui& ui, float width, std::optional<SettingsDialog>& dialog, const Palette& palette,
                            bool& close, SharedUiState& shared);
  void shortcuts(Ui& ui);
  void code_step_links(Ui& ui, const Palette& palette, SharedUiState& shared, const std::string& email);
  void kit_actions_row(Ui& ui, const Palette& palette, std::string_view grouped_key, SharedUiState& shared);
  void copy_recovery_key(std::string_view grouped_key, SharedUiState& shared);
  void save_recovery_kit(SharedUiState& shared);

  // The codes view: the top bar with the search (codes_top_bar.cpp) and the list
  // (code_list_view.cpp).
  void codes_top_bar(Ui& ui, const Palette& palette, SharedUiState& shared, float row_width);
  void code_search_box(Ui& ui, const Palette& palette, float content_width, bool focused_at_start);
  void show_code_list(Ui& ui, const Palette& palette, SharedUiState& shared);
  [[nodiscard]] std::optional<CodeRowAction> show_code_list_sections(Ui& ui, const Palette& palette,
                                                                     const std::vector<const Account*>& favorites,
                                                                     const std::vector<const Account*>& others,
                                                                     double now);
  void carry_out(const CodeRowAction& action, SharedUiState& shared);
  [[nodiscard]] double unix_time() const;

  // The sheets (edit_sheets.cpp): drawn over the main view after the central area.
  void show_open_sheet(Ui& ui, SharedUiState& shared, const Palette& palette);
  void open_add_sheet();
  void show_edit_sheet(Ui& ui, EditSheetState& edit, SharedUiState& shared, const Palette& palette, bool& keep_open);
  void edit_sheet_footer(Ui& ui, const Palette& palette, SharedUiState& shared, EditSheetState& edit,
                         bool sites_submitted, bool& keep_open);
  void show_delete_confirmation(Ui& ui, const ConfirmDelete& confirm, SharedUiState& shared, const Palette& palette,
                                bool& keep_open);
  void delete_code_confirm_buttons(Ui& ui, const Palette& palette, SharedUiState& shared, const Uuid& account_id,
                                   bool& keep_open);

  // The add sheet (add_sheet.cpp): its views inside the frame's hold; its file and clipboard
  // reads after the hold (run_add_sheet_read).
  void show_add_sheet(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette, bool& keep_open);
  [[nodiscard]] bool add_sheet_tabs(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette);
  [[nodiscard]] bool add_sheet_confirm(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette);
  [[nodiscard]] bool add_sheet_import(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette);
  [[nodiscard]] bool add_sheet_manual_form(Ui& ui, AddSheetState& add, SharedUiState& shared, const Palette& palette);
  // AddSheetState::add_from_form: the manual form's draft into the vault; true when the account
  // was added (the sheet then closes). A member here, as it ends in show_save_result.
  [[nodiscard]] bool add_from_form(AddSheetState& add, SharedUiState& shared);
  void start_add_sheet_scan(AddSheetState& add, SharedUiState& shared);
  void run_add_sheet_read(Ui& ui);

  // The kit and the autostart entry (file_writes.cpp): written after the hold, their outcomes
  // posted under the next frame's hold.
  void run_file_writes(Ui& ui);
  void post_file_write_outcomes(SharedUiState& shared);

  DesktopAppParts parts_;
  PendingFileWrites file_writes_;
  ThemeTracker theme_;
  CodeListCache code_list_;  // the sorted and filtered rows, kept while the accounts and search stay
  bool quitting_ = false;
};

}  // namespace vestrel::ui
