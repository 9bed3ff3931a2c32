/*
 * Turns each byte into two table digits, high nibble first, so the text is always twice the byte
 * count long.
 */
#include "core/encoding/hex.hpp"

namespace vestrel {

std::string bytes_to_lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace vestrel
