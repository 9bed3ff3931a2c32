#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

#include "core/text/case_mapping.hpp"

namespace vestrel {
namespace {

// U+FFFD per maximal subpart, as in the Unicode Standard's table 3-8 examples.
TEST(Utf8Lossy, ReplacesEachMaximalSubpart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\xff", "\uFFFD"},
      {"a\xc3", "a\uFFFD"},                   // truncated at the end
      {"\xe2\x82", "\uFFFD"},                 // one subpart of two bytes
      {"\xe2\x82" "A", "\uFFFD" "A"},         // the byte that breaks it is read again
      {"\xc0\xaf", "\uFFFD\uFFFD"},           // overlong lead: each byte alone
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"}, // surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xf0\x9f\x98" "\xe2\x82\xac", "\uFFFD\u20AC"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a\uFFFD\uFFFD\uFFFD" "b\uFFFD" "c\uFFFD\uFFFD" "d"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(decode_utf8_lossy(bytes), text) << bytes;
  }
}

TEST(Utf8Trim, UnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_unicode_white_space("  \t otpauth \r\n"), "otpauth");
  EXPECT_EQ(trim_unicode_white_space("\u00a0\u3000a b\u2028"), "a b");
  EXPECT_EQ(trim_unicode_white_space(" \u200b "), "\u200b");  // zero width space is not White_Space
  EXPECT_EQ(trim_unicode_white_space(" \xff "), "\xff");
  EXPECT_EQ(trim_unicode_white_space(" \u0085 "), "");
  EXPECT_EQ(trim_unicode_white_space(""), "");
}

TEST(CaseMapping, FullMappingInTheRootLocale) {
  EXPECT_EQ(to_lower_full("SeCrEt"), "secret");
  EXPECT_EQ(to_upper_full("sha1"), "SHA1");
  EXPECT_EQ(to_upper_full("\u017Fha1"), "SHA1");        // long s upper-cases to S
  EXPECT_EQ(to_upper_full("stra\u00DFe"), "STRASSE");   // one letter to two
  EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");        // not the Turkish rule
  EXPECT_EQ(to_upper_full("\u0390"), "\u0399\u0308\u0301");  // twice as many bytes
  EXPECT_EQ(to_lower_full(""), "");
}

}  // namespace
}  // namespace vestrel
