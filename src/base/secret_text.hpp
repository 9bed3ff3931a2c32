#pragma once
// Text that is a secret and lives long (the session tokens): kept in guarded memory (see
// GuardedBytes: locked, kept out of core dumps, zero-filled when released). Unlike std::string it
// has no inline small-string buffer that would escape the wipe, and it never reallocates.
#include <algorithm>
#include <string_view>

#include "base/secret_memory.hpp"

namespace vestrel {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : bytes_(text.size()) {
    std::copy(text.begin(), text.end(), reinterpret_cast<char*>(bytes_.data()));
  }

  std::string_view view() const {
    if (bytes_.size() == 0) return {};
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.size() == 0; }

  bool operator==(const SecretText& other) const { return view() == other.view(); }
  bool operator==(std::string_view text) const { return view() == text; }

 private:
  GuardedBytes bytes_;
};

}  // namespace vestrel
