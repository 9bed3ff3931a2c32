#pragma once
// Bytes as hexadecimal text.
#include <cstdint>
#include <span>
#include <string>

namespace vestrel {

// Each byte as two lower-case hexadecimal digits ("0123456789abcdef"), the high nibble first.
std::string bytes_to_lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
