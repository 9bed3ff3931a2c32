#pragma once
// Looking for what is left of a secret in memory: any piece of it (kPieceSize consecutive
// characters, from any offset) counts, so a tail left behind is found as surely as the whole
// text. The look-up makes no allocation: it runs inside operator delete and SDL's free.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <string.h>  // memmem

namespace vestrel::test_support {

inline constexpr std::size_t kPieceSize = 8;

// Where in `text` (ASCII) a piece starts that `bytes` hold, each character as one unit of
// `unit_size` bytes in little-endian order (1: UTF-8; 4: the toolkit's 32-bit characters); none
// when they hold none. A text shorter than a piece is looked for whole. (An offset, not the piece:
// a failure message that quoted it could come back in a block of memory that is searched later.)
inline std::optional<std::size_t> piece_in(std::span<const std::byte> bytes, std::string_view text,
                                                std::size_t unit_size = 1) {
  const std::size_t piece = std::min(kPieceSize, text.size());
  if (piece == 0 || unit_size == 0) return std::nullopt;
  std::array<bool, 256> in_text{};
  for (const char c : text) in_text[static_cast<unsigned char>(c)] = true;
  // The character a unit stands for, or 0 for a unit that is none of the text's.
  const auto unit_at = [&](std::size_t at) -> char {
    const std::byte* unit = bytes.data() + at;
    for (std::size_t i = 1; i < unit_size; ++i) {
      if (unit[i] != std::byte{0}) return 0;
    }
    const auto c = static_cast<unsigned char>(unit[0]);
    return in_text[c] ? static_cast<char>(c) : char{0};
  };
  const std::size_t width = piece * unit_size;
  std::array<char, kPieceSize> found{};
  for (std::size_t at = 0; at + width <= bytes.size(); ++at) {
    std::size_t i = 0;
    for (; i < piece; ++i) {
      found[i] = unit_at(at + i * unit_size);
      if (found[i] == 0) break;
    }
    if (i < piece) continue;
    if (const void* hit = memmem(text.data(), text.size(), found.data(), piece)) {
      return static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    }
  }
  return std::nullopt;
}

}  // namespace vestrel::test_support
