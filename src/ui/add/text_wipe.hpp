#pragma once
// The add sheet's read texts (pasted links, scanned and copied codes) carry account secrets:
// they are zero-filled before they are dropped.
#include <sodium.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/secret_bytes.hpp"

namespace vestrel::ui {

// Zero-fills the whole buffer (also the room beyond the text) and leaves the text empty.
inline void wipe_text(std::string& text) noexcept {
  text.resize(text.capacity());
  sodium_memzero(text.data(), text.size());
  text.clear();
}

inline void wipe_texts(std::vector<std::string>& texts) noexcept {
  for (auto& text : texts) wipe_text(text);
  texts.clear();
}

inline std::string_view text_of(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vestrel::ui
