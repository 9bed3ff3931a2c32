#pragma once
// The desktop clipboard through SDL3. A copied code is offered under the text types X11 and
// Wayland programs ask for, plus "x-kde-passwordManagerHint" = "secret", which clipboard managers
// honour by keeping the entry out of their history and sync. Delayed tasks sleep on a detached
// thread and then run on the window thread (SDL_RunOnMainThread), so the clipboard is only ever
// touched there.
#include "app/clipboard/copied_code_slot.hpp"

namespace vestrel::ui {

class SdlClipboard final : public ClipboardAccess {
 public:
  // Starts a detached thread running its argument; throws std::system_error when the thread
  // cannot be started, as std::thread does.
  using ThreadStarter = std::function<void(std::function<void()>)>;

  SdlClipboard();
  explicit SdlClipboard(ThreadStarter start_thread) : start_thread_(std::move(start_thread)) {}

  bool write_secret_text(std::string_view text) override;
  std::optional<SecretText> read_text() override;
  void clear() override;
  bool run_later(std::chrono::milliseconds delay, std::function<void()> task) override;

 private:
  ThreadStarter start_thread_;
};

}  // namespace vestrel::ui
