/*
 * Checks that shown_text wraps a name in double quotes, keeps letters of any script as they are,
 * and turns every byte a terminal could act on, and every byte that is not well-formed UTF-8, into
 * a visible escape.
 */
#include "base/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vestrel {
namespace {

// Names another user could give an entry, as a terminal would receive them.
TEST(ShownText, ControlsAndMalformedBytesBecomeVisibleEscapes) {
  const struct {
    const char* what;
    std::string raw;
    std::string shown;
  } cases[] = {
      {"plain", "vault.json", R"("vault.json")"},
      {"letters of other scripts stay", "café 日本 ⠁ 🔐", "\"café 日本 ⠁ 🔐\""},
      {"clear screen", "\x1b[2Jx", R"("\x1b[2Jx")"},
      {"hidden text", "\x1b[8msecret", R"("\x1b[8msecret")"},
      {"window title ended by BEL", "\x1b]0;pwned\x07", R"("\x1b]0;pwned\x07")"},
      {"carriage return", "a\rVestrel: ok", R"("a\rVestrel: ok")"},
      {"newline starting a line of its own", "x\nVestrel: ok", R"("x\nVestrel: ok")"},
      {"tab", "a\tb", R"("a\tb")"},
      {"NUL", std::string("a\0b", 3), R"("a\x00b")"},
      {"DEL", "a\x7f", R"("a\x7f")"},
      {"C1 CSI and NEL",
       "a\xc2\x9b"
       "2J\xc2\x85",
       R"("a\u009b2J\u0085")"},
      {"first character past C1", "\xc2\xa0", "\"\xc2\xa0\""},
      {"lone continuation byte", "a\x80z", R"("a\x80z")"},
      {"a C1 control written as a single Latin-1 byte",
       "\x9b"
       "2J",
       R"("\x9b2J")"},
      {"truncated sequence", "a\xe6\x97", R"("a\xe6\x97")"},
      {"overlong slash", "\xc0\xaf", R"("\xc0\xaf")"},
      {"surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
  };
  // The case's label goes into any failure message, so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(shown_text(c.raw), c.shown) << c.what;
}

}  // namespace
}  // namespace vestrel
