/*
 * Checks that validate_account_fields limits issuer, label and domain lengths by characters rather
 * than UTF-8 bytes, and caps how many domains there may be.
 */
#include "core/vault/account_fields.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// 256 é characters are 512 bytes yet pass, while 257 plain letters fail, so the limit is 256
// characters; four-byte emoji show the same for the label. Up to 32 domains of up to 253
// characters pass, and one domain that is too long fails the whole list.
TEST(ValidateAccountFields, CountsCharactersNotBytes) {
  const std::vector<std::string> none;
  const struct {
    const char* what;
    std::string issuer;
    std::string label;
    std::vector<std::string> domains;
    bool valid;
  } cases[] = {
      {"empty", "", "", none, true},
      {"issuer of 256 two-byte characters", repeat("\u00E9", 256), "", none, true},
      {"issuer of 257 characters", repeat("a", 257), "", none, false},
      {"label of 256 four-byte characters", "", repeat("\U0001F600", 256), none, true},
      {"label of 257 characters", "", repeat("\u00E9", 257), none, false},
      {"32 domains", "", "", std::vector<std::string>(32, "a.com"), true},
      {"33 domains", "", "", std::vector<std::string>(33, "a.com"), false},
      {"domain of 253 characters", "", "", {repeat("d", 253)}, true},
      {"domain of 254 characters", "", "", {"ok.com", repeat("d", 254)}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_account_fields(c.issuer, c.label, c.domains).has_value(), c.valid) << c.what;
  }
  EXPECT_EQ(validate_account_fields(repeat("a", 300), "", none).error(), SaveError::InvalidFields);
}

}  // namespace
}  // namespace vestrel
