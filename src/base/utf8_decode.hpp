#pragma once
// Decoding one UTF-8 character, for the lowest layer's own text handling and everything above it.
#include <cstddef>
#include <optional>
#include <string_view>

namespace vestrel {

// Decodes the scalar value starting at `pos` (before the end of `text`) and advances `pos`; none
// (and pos past the bad bytes, a maximal subpart) when the bytes there are not well-formed UTF-8:
// no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

}  // namespace vestrel
