/*
 * Tests the onboarding password meter: how password_strength counts characters and classes and
 * picks a label and fill, and how strength_color maps a fill to a palette colour.
 */
#include "ui/onboarding/password_strength.hpp"

#include <gtest/gtest.h>

namespace vestrel::ui {
namespace {

// Length counts characters, not bytes. The rows show under 10 is too short; 10–11 is fair, or good
// with three classes; 12 or more is good; strong needs 16 characters and three classes. Fifteen
// characters with four classes is still good, and a space counts as the other class.
TEST(PasswordStrength, EveryRowOfTheTableAndTheCharacterClasses) {
  const struct {
    const char* what;
    std::string password;
    std::size_t length;
    int classes;
    std::string_view label;
    float fill;
  } cases[] = {
      {"empty", "", 0, 0, kStrengthTooShort, 0.0f},
      {"nine", "abcdefghi", 9, 1, kStrengthTooShort, 0.27f},
      {"nine with every class", "Ab1!Ab1!A", 9, 4, kStrengthTooShort, 0.27f},
      {"ten lower case", "abcdefghij", 10, 1, kStrengthFair, 0.45f},
      {"ten, two classes", "abcdefghi!", 10, 2, kStrengthFair, 0.45f},
      {"ten, three classes", "Abcdefgh12", 10, 3, kStrengthGood, 0.7f},
      {"twelve lower case", "abcdefghijkl", 12, 1, kStrengthGood, 0.7f},
      {"sixteen lower case", "abcdefghijklmnop", 16, 1, kStrengthGood, 0.7f},
      {"sixteen, three classes", "Abcdefghijklmn12", 16, 3, kStrengthStrong, 1.0f},
      {"fifteen, four classes", "Abcdefghijklm1!", 15, 4, kStrengthGood, 0.7f},
      // É is upper case, é lower case: two classes, counted by character, not by byte.
      {"accented letters", "\u00C9\u00C9\u00C9\u00C9\u00C9\u00E9\u00E9\u00E9\u00E9\u00E9", 10, 2, kStrengthFair, 0.45f},
      {"accented, sixteen, with space", "\u00C9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9 \u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", 16, 3,
       kStrengthStrong, 1.0f},
      // The superscript two is numeric but no ASCII digit: neither digit nor other.
      {"superscript two", "abcdefghi\u00B2", 10, 1, kStrengthFair, 0.45f},
      {"full-width digit", "abcdefghi\uFF11", 10, 1, kStrengthFair, 0.45f},
      // An emoji is one character of the other class (4 bytes, 1 scalar value).
      {"emoji", "abcdefgh\U0001F512\U0001F512", 10, 2, kStrengthFair, 0.45f},
      {"nine emoji", "\U0001F512\U0001F512\U0001F512\U0001F512\U0001F512\U0001F512\U0001F512\U0001F512\U0001F512", 9, 1,
       kStrengthTooShort, 0.27f},
      {"spaces only", "          ", 10, 1, kStrengthFair, 0.45f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PasswordStrength s = password_strength(c.password);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.classes, c.classes);
    EXPECT_EQ(s.label, c.label);
    EXPECT_NEAR(s.fill, c.fill, 1e-6);
  }
}

TEST(PasswordStrength, MeterColourFollowsTheTargetFill) {
  const Palette& p = palette_for(true);
  const struct {
    float fill;
    Color color;
  } cases[] = {{0.0f, p.danger}, {0.27f, p.danger}, {0.3999f, p.danger}, {0.4f, p.warning},
               {0.45f, p.warning}, {0.7f, p.warning}, {0.8f, p.success}, {1.0f, p.success}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fill);
    EXPECT_EQ(strength_color(c.fill, p), c.color);
  }
}

}  // namespace
}  // namespace vestrel::ui
