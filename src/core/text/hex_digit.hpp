#pragma once
// The value of one hexadecimal digit, either case; -1 for every other byte. A table, because
// every stored event carries three UUIDs that are read on each rebuild of the model.
#include <array>
#include <cstdint>

namespace vestrel {

inline constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<std::int8_t>(10 + i);
    values['A' + i] = static_cast<std::int8_t>(10 + i);
  }
  return values;
}();

inline int hex_digit_value(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

}  // namespace vestrel
