/*
 * Encodes bytes as unpadded upper-case Base32 and decodes it leniently. Both directions move bits
 * through a small buffer: encoding emits a symbol for each five bits collected, and decoding emits
 * a byte for each eight.
 */
#include "core/encoding/base32.hpp"

#include "core/text/utf8.hpp"

namespace vestrel {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Lower and upper case map to the same value; -1 marks anything outside the alphabet.
int symbol_value(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= '2' && c <= '7') return static_cast<int>(c - '2') + 26;
  return -1;
}
}  // namespace

std::expected<std::vector<std::uint8_t>, Base32Error> base32_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  bool any_symbol = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Text is read as UTF-8 code points so that Unicode white space can be skipped; a malformed
    // sequence fails as InvalidCharacter.
    const auto c = next_code_point(text, pos);
    if (!c) return std::unexpected(Base32Error::InvalidCharacter);
    if (is_unicode_white_space(*c) || *c == '=' || *c == '-') continue;
    const int value = symbol_value(*c);
    if (value < 0) return std::unexpected(Base32Error::InvalidCharacter);
    any_symbol = true;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
      // Only the bits not yet emitted are kept, so the buffer stays small. Leftover bits at the
      // end are dropped: 52 symbols yield 32 bytes and 4 stray bits.
      buffer &= (1u << bits) - 1;
    }
  }
  // Input made only of separators fails rather than decoding to an empty result.
  if (!any_symbol) return std::unexpected(Base32Error::NoSymbols);
  return out;
}

std::string base32_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out += kAlphabet[(buffer >> bits) & 0x1F];
    }
    buffer &= (1u << bits) - 1;
  }
  // The last partial symbol is padded on the right with zero bits.
  if (bits > 0) out += kAlphabet[(buffer << (5 - bits)) & 0x1F];
  return out;
}

}  // namespace vestrel
