#pragma once
// Small UTF-8 helpers over byte strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8_decode.hpp"  // next_code_point

namespace vestrel {

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);
// One character as its UTF-8 bytes (an icon glyph's text, say).
[[nodiscard]] std::string utf8_of(char32_t c);

// The bytes as text: every ill-formed sequence becomes one U+FFFD per maximal subpart (the
// Unicode-recommended practice), so the result is always valid UTF-8.
std::string decode_utf8_lossy(std::string_view bytes);

// The text without the White_Space characters at both ends. Ill-formed bytes count as
// non-space, so they stay.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace vestrel
