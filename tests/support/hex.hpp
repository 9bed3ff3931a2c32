/*
 * Converts between bytes and lowercase hexadecimal text for test fixtures, and takes a string's
 * raw bytes.
 */
#pragma once
// Hexadecimal test fixtures.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel::test_support {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // Digits map directly, and letters are lowered with 0x20, so "0A" and "0a" both give 10.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  // Only whole pairs are read: an odd last digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return out;
}

template <class Bytes>
std::string to_hex(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    // The cast keeps signed char elements from shifting in sign bits.
    out += kHex[static_cast<std::uint8_t>(b) >> 4];
    out += kHex[static_cast<std::uint8_t>(b) & 0x0F];
  }
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace vestrel::test_support
