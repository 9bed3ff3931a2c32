#pragma once
// How strong a new master password looks, for the meter under the password field: its length in
// Unicode scalar values, the classes of characters it uses, the label and the meter's fill.
#include <string_view>

#include "ui/theme/palette.hpp"

namespace vestrel::ui {

inline constexpr std::string_view kStrengthTooShort = "Curta demais";
inline constexpr std::string_view kStrengthFair = "Razoável";
inline constexpr std::string_view kStrengthGood = "Boa";
inline constexpr std::string_view kStrengthStrong = "Forte";

struct PasswordStrength {
  std::size_t length = 0;  // Unicode scalar values (an ill-formed byte counts as one)
  int classes = 0;         // 0 to 4: upper case, lower case, ASCII digit, other
  std::string_view label;
  float fill = 0.0f;       // the meter's target fraction
};

// Upper case: A-Z or the Unicode Uppercase property; lower case: a-z or Lowercase; digit: the
// ASCII digits only; other: neither Alphabetic nor numeric (general category N*), so spaces and
// punctuation count and a superscript two counts for nothing.
[[nodiscard]] PasswordStrength password_strength(std::string_view password);

// The meter's colour for a target fill: danger below 0.4, warning below 0.8, else success.
[[nodiscard]] Color strength_color(float fill, const Palette& palette);

}  // namespace vestrel::ui
