#include "core/otp/totp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vestrel {
namespace {

std::vector<std::uint8_t> ascii_seed(std::string_view text) { return {text.begin(), text.end()}; }

// RFC 6238 Appendix B: the seeds are "12345678901234567890" repeated to the hash's length.
const auto kSeed20 = ascii_seed("12345678901234567890");
const auto kSeed32 = ascii_seed("12345678901234567890123456789012");
const auto kSeed64 = ascii_seed("1234567890123456789012345678901234567890123456789012345678901234");

struct Rfc6238Case {
  std::int64_t time;
  std::string sha1, sha256, sha512;
};

TEST(TotpCode, Rfc6238AppendixB) {
  const std::vector<Rfc6238Case> cases = {
      {59, "94287082", "46119246", "90693936"},
      {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"},
      {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"},
      {20000000000, "65353130", "77737706", "47863826"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(totp_code(kSeed20, OtpAlgorithm::Sha1, 8, 30, c.time), c.sha1) << c.time;
    EXPECT_EQ(totp_code(kSeed32, OtpAlgorithm::Sha256, 8, 30, c.time), c.sha256) << c.time;
    EXPECT_EQ(totp_code(kSeed64, OtpAlgorithm::Sha512, 8, 30, c.time), c.sha512) << c.time;
  }
}

// RFC 4226 Appendix D: HOTP values for counters 0..9; with period 1 the time is the counter.
TEST(TotpCode, Rfc4226AppendixD) {
  const std::vector<std::string> expected = {"755224", "287082", "359152", "969429", "338314",
                                             "254676", "287922", "162583", "399871", "520489"};
  for (std::int64_t counter = 0; counter < 10; ++counter) {
    EXPECT_EQ(totp_code(kSeed20, OtpAlgorithm::Sha1, 6, 1, counter), expected[counter]) << counter;
  }
}

TEST(TotpCode, TimeAndPeriodEdges) {
  const auto code = [](std::int64_t t, std::uint32_t period) {
    return totp_code(kSeed20, OtpAlgorithm::Sha1, 6, period, t);
  };
  EXPECT_EQ(code(-1, 30), code(0, 30));
  EXPECT_EQ(code(0, 30), code(29, 30));
  EXPECT_NE(code(29, 30), code(30, 30));
  EXPECT_EQ(code(59, 30), code(30, 30));
  EXPECT_NE(code(59, 30), code(60, 30));
  EXPECT_EQ(code(5, 0), code(5, 1));
  EXPECT_EQ(code(5, 0), "254676");  // counter 5 of RFC 4226
}

TEST(TotpCode, PaddingAndDigitCounts) {
  // Counter 1 of RFC 4226 truncates to 1094287082; at 6 digits that leaves 287082, and at 10
  // digits the whole value. Leading zeros appear where the value is short.
  EXPECT_EQ(totp_code(kSeed20, OtpAlgorithm::Sha1, 10, 1, 1), "1094287082");
  EXPECT_EQ(totp_code(kSeed20, OtpAlgorithm::Sha1, 12, 1, 1), "001094287082");
  EXPECT_EQ(totp_code(kSeed20, OtpAlgorithm::Sha1, 0, 1, 1), "0");
  for (std::int64_t t = 0; t < 200; ++t) {
    EXPECT_EQ(totp_code(kSeed20, OtpAlgorithm::Sha1, 6, 30, t * 30).size(), 6u);
  }
  EXPECT_EQ(totp_code({}, OtpAlgorithm::Sha256, 6, 30, 0).size(), 6u);
}

}  // namespace
}  // namespace vestrel
