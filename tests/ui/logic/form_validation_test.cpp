/*
 * Tests the two form checks: issuer and label, and the site list. Each returns either the cleaned
 * value or an error text constant. The tables carry a description that is streamed when a row
 * fails.
 */
#include "ui/forms/form_validation.hpp"

#include <gtest/gtest.h>

namespace vestrel::ui {
namespace {

// Builds long inputs for the length limits. The unit may be multi-byte, so the byte size is a
// multiple of the character count.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The rows show that both fields are trimmed of Unicode whitespace (no-break, em and ideographic
// spaces, line separator), and that at least one must remain. Each field may hold up to 256
// characters, counted by character and not by byte, after trimming. 256 ç (512 bytes) pass, while
// 257 lock emoji fail.
TEST(ValidateIssuerLabel, TrimsAndLimits) {
  const struct {
    const char* what;
    std::string issuer;
    std::string label;
    // An empty error means the row expects success and the expected value.
    std::string_view error;  // empty: valid
    IssuerLabel expected;
  } cases[] = {
      {"spaces only", "   ", "", kIssuerOrLabelNeeded, {}},
      {"both empty", "", "", kIssuerOrLabelNeeded, {}},
      {"unicode spaces only", "\u00A0\u2003", "\t", kIssuerOrLabelNeeded, {}},
      {"label only", "", "  ana@example.com ", "", {"", "ana@example.com"}},
      {"trimmed both", "\u3000Banco ", "\nconta 1\u2028", "", {"Banco", "conta 1"}},
      {"issuer 256", repeat("a", 256), "", "", {repeat("a", 256), ""}},
      {"issuer 257", repeat("a", 257), "", kTextTooLong, {}},
      {"issuer 256 accented", repeat("\u00E7", 256), "x", "", {repeat("\u00E7", 256), "x"}},
      {"label 257 emoji", "x", repeat("\U0001F512", 257), kTextTooLong, {}},
      {"issuer 256 after trimming", "  " + repeat("b", 256) + "  ", "", "", {repeat("b", 256), ""}},
  };
  for (const auto& c : cases) {
    const auto result = validate_issuer_label(c.issuer, c.label);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << c.what;
      EXPECT_EQ(*result, c.expected) << c.what;
    } else {
      ASSERT_FALSE(result.has_value()) << c.what;
      EXPECT_EQ(result.error(), c.error) << c.what;
    }
  }
}

// Per the rows, sites are split on spaces, commas, semicolons and tabs, and the scheme and path
// are stripped. Labels may hold letters of any script, digits and hyphens, in any place.
// Underscores, wildcards, empty labels and names over 253 characters are rejected. More than 32
// distinct names fails.
TEST(ValidateDomains, AcceptsWordsOfAnyScriptAndRejectsTheRest) {
  std::string thirty_two;
  // Every entry ends in a space, so the string needs no separator logic when more names are
  // appended.
  for (int i = 0; i < 32; ++i) thirty_two += "site" + std::to_string(i) + ".com ";
  std::string forty_reduced = thirty_two;
  // The eight upper-case names repeat site0 to site7, so they fold onto names already listed and
  // the count stays at 32.
  for (int i = 0; i < 8; ++i) forty_reduced += "SITE" + std::to_string(i) + ".com;";
  // extra.com is the 33rd distinct name, one past the limit.
  const std::string thirty_three = thirty_two + "extra.com";
  const struct {
    const char* what;
    std::string text;
    bool valid;
    std::size_t count;
  } cases[] = {
      {"empty", "", true, 0},
      {"separators only", " ,; \t", true, 0},
      {"two sites", "https://Example.com/login, conta.gov.br", true, 2},
      {"intranet word", "intranet", true, 1},
      {"cedilla", "açúcar.com.br", true, 1},
      {"all-digit label", "123.example", true, 1},
      {"hyphens anywhere", "-a-.b-", true, 1},
      {"32 sites", thirty_two, true, 32},
      {"40 reduced to 32", forty_reduced, true, 32},
      {"33 sites", thirty_three, false, 0},
      {"underscore", "my_site.com", false, 0},
      {"asterisk", "*.example.com", false, 0},
      {"two dots", "a..b", false, 0},
      {"253 characters", repeat("a", 249) + ".com", true, 1},
      {"254 characters", repeat("a", 250) + ".com", false, 0},
  };
  for (const auto& c : cases) {
    const auto result = validate_domains(c.text);
    ASSERT_EQ(result.has_value(), c.valid) << c.what;
    if (c.valid) {
      EXPECT_EQ(result->size(), c.count) << c.what;
    } else {
      EXPECT_EQ(result.error(), kCheckSites) << c.what;
    }
  }
  // The exact result shows the names lower-cased with scheme and path removed, in input order.
  EXPECT_EQ(*validate_domains("https://Example.com/login, conta.gov.br"),
            (std::vector<std::string>{"example.com", "conta.gov.br"}));
}

}  // namespace
}  // namespace vestrel::ui
