// The window's file writes: the recovery kit and the autostart entry. The frame decides on them
// while it holds the shared state; they run on the window thread after the hold, so a slow disk
// or USB stick holds up only this window, never the threads waiting for the state. The next
// frame shows how they went.
#include <chrono>
#include <span>
#include <string>
#include <utility>

#include "ui/mod/desktop_app.hpp"
#include "ui/onboarding/recovery_kit.hpp"
#include "ui/settings/settings_texts.hpp"

namespace vestrel::ui {

void DesktopApp::run_file_writes(Ui& ui) {
  const auto write = [this](const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    return parts_.write_file ? parts_.write_file(target, bytes) : write_file_through_fresh_tmp(target, bytes);
  };
  bool wrote = false;
  if (std::optional<KitWrite> kit = std::exchange(file_writes_.kit, std::nullopt)) {
    const bool written =
        write(kit->path, std::span<const std::uint8_t>(kit->page.data(), kit->page.size())).has_value();
    file_writes_.kit_written = written;
    if (written && parts_.files) parts_.files->open_with_default_program(kit->path);
    wrote = true;
  }
  if (const std::optional<bool> on = std::exchange(file_writes_.start_with_session, std::nullopt)) {
    if (!parts_.start_with_session.set(*on, parts_.write_file)) file_writes_.start_with_session_failed = true;
    wrote = true;
  }
  if (wrote) ui.request_repaint();
}

void DesktopApp::post_file_write_outcomes(SharedUiState& shared) {
  const auto now = std::chrono::steady_clock::now();
  if (const std::optional<bool> written = std::exchange(file_writes_.kit_written, std::nullopt)) {
    shared.toast = Toast{std::string(*written ? kKitSavedToast : kKitSaveFailedToast), now};
  }
  if (std::exchange(file_writes_.start_with_session_failed, false)) {
    shared.toast = Toast{std::string(kAutostartFailedToast), now};
  }
}

}  // namespace vestrel::ui
