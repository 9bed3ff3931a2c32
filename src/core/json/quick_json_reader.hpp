#pragma once
// The quick path of parse_json_strict (only strict_json.cpp and its tests use this header).
//
// nlohmann's own reader costs several nanoseconds a byte (a virtual-free but byte-at-a-time lexer
// that copies every string through a token buffer), which dominated reading the event log. This
// reader scans strings in runs and builds the same Json value directly. It never decides a
// refusal: on any fault, repeated key (outside a last-key-wins object), number with a fraction or
// exponent, integer beyond 64 bits, or nesting deeper than kQuickJsonMaxDepth it gives up, and the
// full reader parses the text again, so every refusal and its description stay the full reader's.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/json/json_cursor.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {

inline constexpr std::size_t kQuickJsonMaxDepth = kJsonMaxDepth;

// The value of `text` (no byte-order mark check: the caller has done it), or none when the full
// reader must decide. `last_key_wins` as in LastKeyWins.
std::optional<Json> quick_read_json(std::string_view text, std::span<const std::string_view> last_key_wins);

}  // namespace vestrel
