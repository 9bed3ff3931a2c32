#pragma once
// The code this program last put on the clipboard and has not cleared or forgotten. Clearing
// touches the clipboard only while it still holds exactly that code: anything the user copied
// since is left alone. Lock order: the SharedUiState mutex, then this slot's.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_text.hpp"

namespace vestrel {

// The clipboard as the slot sees it (SDL on the desktop; a fake in tests). Every call is made on
// the window thread.
class ClipboardAccess {
 public:
  virtual ~ClipboardAccess() = default;
  // Puts `text` on the clipboard marked as a secret (kept out of clipboard managers' history);
  // false when it could not be set.
  virtual bool write_secret_text(std::string_view text) { (void)text; return false; }
  // Runs `task` on the window thread once `delay` has passed (from a short-lived thread); false
  // when nothing could be scheduled (the thread did not start), and then `task` never runs.
  virtual bool run_later(std::chrono::milliseconds delay, std::function<void()> task) {
    (void)delay;
    (void)task;
    return false;
  }
  // The clipboard's text, or none when it holds no text or cannot be read.
  virtual std::optional<SecretText> read_text() = 0;
  virtual void clear() = 0;
};

class CopiedCodeSlot {
 public:
  explicit CopiedCodeSlot(std::shared_ptr<ClipboardAccess> clipboard) : clipboard_(std::move(clipboard)) {}

  // Remembers `code` as the one on the clipboard now.
  void remember(std::string_view code);
  // Clears the clipboard when both the slot and the clipboard hold exactly `code`; forgets `code`
  // when the slot held it.
  void clear_clipboard_if_unchanged(std::string_view code);
  // The same for whatever the slot holds now (the lock, quit and exit paths).
  void clear_now();
  [[nodiscard]] bool holds_code() const;
  [[nodiscard]] ClipboardAccess* clipboard() const { return clipboard_.get(); }

 private:
  std::shared_ptr<ClipboardAccess> clipboard_;
  mutable std::mutex mutex_;
  std::optional<SecretText> code_;
};

using CopiedCodeHandle = std::shared_ptr<CopiedCodeSlot>;

// clear_now on the slot (nothing without one).
inline void clear_copied_code_now(const CopiedCodeHandle& slot) {
  if (slot) slot->clear_now();
}

}  // namespace vestrel
