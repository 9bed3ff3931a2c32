/*
 * Keeps the last copied code under one mutex and clears the clipboard only when its text matches
 * that code byte for byte, compared with sodium_memcmp over equal lengths.
 */
#include "app/clipboard/copied_code_slot.hpp"

#include <sodium.h>

namespace vestrel {

void CopiedCodeSlot::remember(std::string_view code) {
  std::lock_guard lock(mutex_);
  code_.emplace(code);
}

void CopiedCodeSlot::clear_clipboard_if_unchanged(std::string_view code) {
  std::lock_guard lock(mutex_);
  if (!code_ || code_->view() != code) return;
  const auto on_clipboard = clipboard_ ? clipboard_->read_text() : std::nullopt;
  const std::string_view mine = code_->view();
  if (on_clipboard && on_clipboard->size() == mine.size() &&
      sodium_memcmp(on_clipboard->view().data(), mine.data(), mine.size()) == 0) {
    clipboard_->clear();
  }
  code_.reset();
}

void CopiedCodeSlot::clear_now() {
  std::optional<SecretText> current;
  {
    std::lock_guard lock(mutex_);
    if (!code_) return;
    // Copied out because clear_clipboard_if_unchanged takes the same std::mutex again, which would
    // deadlock if it were still held here.
    current.emplace(code_->view());
  }
  clear_clipboard_if_unchanged(current->view());
}

bool CopiedCodeSlot::holds_code() const {
  std::lock_guard lock(mutex_);
  return code_.has_value();
}

}  // namespace vestrel
