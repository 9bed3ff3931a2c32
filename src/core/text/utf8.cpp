/*
 * Implements the UTF-8 helpers on top of next_code_point, which reads one code point or one
 * ill-formed sequence and returns none for the latter. Validation, lossy decoding and trimming all
 * walk the text with it. The lossy and trimming loops depend on it moving pos forward even on a
 * failure. append_utf8 encodes in the opposite direction.
 */
#include "core/text/utf8.hpp"

#include <string>

namespace vestrel {

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!next_code_point(text, pos)) return false;
  }
  return true;
}

std::string utf8_of(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // The encoding band is chosen by value: U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) =
  // 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    // A well-formed sequence is copied byte for byte from the input.
    if (next_code_point(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      // Each failed read adds one U+FFFD and then continues from where next_code_point stopped.
      append_utf8(out, U'\uFFFD');
    }
  }
  return out;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // begin stays at text.size() until the first non-space is met; end always marks the end of the
  // last non-space seen.
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = next_code_point(text, pos);
    if (c && is_unicode_white_space(*c)) continue;
    if (begin == text.size()) begin = start;
    end = pos;
  }
  // For "  a b ", begin is 2 and end is 5, giving "a b"; empty or all-space text gives an empty
  // view.
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace vestrel
