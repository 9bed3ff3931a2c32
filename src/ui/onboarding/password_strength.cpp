/*
 * Scores a password by counting its scalar values and four character classes using ICU properties,
 * then maps length and class count to a label and a meter fill. strength_color turns that fill
 * into a palette colour.
 */
#include "ui/onboarding/password_strength.hpp"

#include <unicode/uchar.h>

#include "core/text/utf8.hpp"

namespace vestrel::ui {

PasswordStrength password_strength(std::string_view password) {
  PasswordStrength s;
  bool upper = false;
  bool lower = false;
  bool digit = false;
  bool other = false;
  std::size_t pos = 0;
  while (pos < password.size()) {
    ++s.length;
    const std::optional<char32_t> c = next_code_point(password, pos);
    // An ill-formed sequence still counts toward the length and marks the other class.
    if (!c) {
      other = true;
      continue;
    }
    const auto cp = static_cast<UChar32>(*c);
    if ((cp >= 'A' && cp <= 'Z') || u_hasBinaryProperty(cp, UCHAR_UPPERCASE)) upper = true;
    if ((cp >= 'a' && cp <= 'z') || u_hasBinaryProperty(cp, UCHAR_LOWERCASE)) lower = true;
    if (cp >= '0' && cp <= '9') digit = true;
    const bool numeric = (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
    if (!u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) && !numeric) other = true;
  }
  s.classes = int{upper} + int{lower} + int{digit} + int{other};
  // E.g. "Abcdefgh12" is 10 long with upper, lower and digit, 3 classes, so it rates Good; 16
  // characters with 3 classes rate Strong; 7 characters give a fill of 7 / 10 × 0.3 = 0.21 and Too
  // short.
  if (s.length < 10) {
    s.label = kStrengthTooShort;
    s.fill = static_cast<float>(s.length) / 10.0f * 0.3f;
  } else if (s.length >= 16 && s.classes >= 3) {
    s.label = kStrengthStrong;
    s.fill = 1.0f;
  } else if (s.length >= 12 || s.classes >= 3) {
    s.label = kStrengthGood;
    s.fill = 0.7f;
  } else {
    s.label = kStrengthFair;
    s.fill = 0.45f;
  }
  return s;
}

Color strength_color(float fill, const Palette& palette) {
  // Too short (at most 0.27) maps to danger, Fair 0.45 and Good 0.7 to warning, and Strong 1.0 to
  // success.
  if (fill < 0.4f) return palette.danger;
  if (fill < 0.8f) return palette.warning;
  return palette.success;
}

}  // namespace vestrel::ui
