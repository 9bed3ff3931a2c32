#pragma once
// Base32 with the RFC 4648 alphabet: written upper case without padding, read leniently
// (white space, "=" and "-" skipped anywhere, lower case folded, leftover bits dropped).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel {

enum class Base32Error { InvalidCharacter, NoSymbols };

[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base32Error> base32_decode(std::string_view text);
std::string base32_encode(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
