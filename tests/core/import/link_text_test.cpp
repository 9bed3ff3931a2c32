/*
 * Checks percent_decode and split_scheme. Well-formed escapes decode in either hex case, while
 * stray or malformed percent signs and '+' stay as they are. Bytes that are not valid UTF-8 become
 * U+FFFD. A scheme is lower-cased and split at the first colon, and text with no colon gives
 * nothing.
 */
#include "core/import/link_text.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

TEST(PercentDecode, EscapesAndStrayPercents) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%41", "A"},        {"%4a%4A", "JJ"},     {"a%", "a%"},           {"a%4", "a%4"},
      {"%G1", "%G1"},      {"%%", "%%"},         {"%%41", "%A"},         {"%FF", "\uFFFD"},
      {"%C3%A9", "\u00e9"}, {"%C3", "\uFFFD"},    {"a+b", "a+b"},         {"%2B%2F%3D", "+/="},
      {"", ""},            {"100%", "100%"},     {"%e2%82%ac%", "\u20ac%"},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(percent_decode(text), decoded) << text;
  }
}

TEST(SplitScheme, LowerCasesTheSchemeOnly) {
  EXPECT_EQ(split_scheme("OTPAuth://TOTP/X"), (std::pair<std::string, std::string_view>{"otpauth", "//TOTP/X"}));
  EXPECT_EQ(split_scheme(":rest"), (std::pair<std::string, std::string_view>{"", "rest"}));
  EXPECT_EQ(split_scheme("a:b:c")->second, "b:c");
  EXPECT_FALSE(split_scheme("otpauth"));
}

}  // namespace
}  // namespace vestrel
