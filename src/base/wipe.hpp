#pragma once
// Zero-filling of memory that held a secret, through sodium_memzero (which the optimiser may not
// remove). The buffers of secret_bytes.hpp, secret_memory.hpp and secret_text.hpp wipe
// themselves; these are for the ordinary buffers a secret passes through on its way (a decoded
// link, a header line, a text read from the clipboard).
#include <sodium.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace vestrel {

inline void wipe_bytes(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) sodium_memzero(data, size);
}

// Zero-fills the elements of a contiguous buffer (a std::vector's, an array's).
template <class T, std::size_t N>
void wipe_elements(std::span<T, N> elements) noexcept {
  wipe_bytes(elements.data(), elements.size_bytes());
}
template <class Container>
void wipe_elements(Container& elements) noexcept {
  wipe_elements(std::span(elements));
}

// Zero-fills the whole storage of `text` (its capacity, so also what a move or a shorter value
// left behind in it, and the inline buffer of a short text), then empties it.
inline void wipe_string(std::string& text) noexcept {
  text.resize(text.capacity());  // no allocation: only the size changes
  wipe_bytes(text.data(), text.size());
  text.clear();
}

inline void wipe_strings(std::vector<std::string>& texts) noexcept {
  for (auto& text : texts) wipe_string(text);
  texts.clear();
}

// Zero-fills a NUL-terminated text up to its terminator; nothing for null.
inline void wipe_c_string(char* text) noexcept {
  if (text != nullptr) wipe_bytes(text, std::strlen(text));
}

}  // namespace vestrel
