#pragma once
// Small UTF-8 helpers over byte strings.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vestrel {

// Decodes the scalar value starting at `pos` and advances `pos`; none (and pos past the bad
// bytes) when the bytes there are not well-formed UTF-8.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

bool is_valid_utf8(std::string_view text);

void append_utf8(std::string& out, char32_t c);

}  // namespace vestrel
