#pragma once
// Text that is a secret (session tokens): kept in a SecretBytes buffer, so every byte of its
// allocation is zero-filled when it is released or outgrown. Unlike std::string it has no inline
// small-string buffer that would escape the wipe.
#include <string_view>

#include "core/crypto/secret_bytes.hpp"

namespace vestrel {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text)
      : bytes_(reinterpret_cast<const std::uint8_t*>(text.data()),
               reinterpret_cast<const std::uint8_t*>(text.data()) + text.size()) {}

  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  bool operator==(const SecretText& other) const { return view() == other.view(); }

 private:
  SecretBytes bytes_;
};

}  // namespace vestrel
