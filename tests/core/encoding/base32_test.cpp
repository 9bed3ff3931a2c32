/*
 * Tests base32_encode and base32_decode against the RFC 4648 vectors without padding, the lenient
 * forms the decoder takes, the two refusal kinds it reports, and the encoder's length rule; it
 * also checks that OTP algorithm names parse only from exact upper-case text.
 */
#include "core/encoding/base32.hpp"

#include <gtest/gtest.h>

#include "core/otp/otp_algorithm.hpp"

namespace vestrel {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// RFC 4648 section 10, without the padding that this program never writes.
TEST(Base32, Rfc4648Vectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},           {"f", "MY"},          {"fo", "MZXQ"},         {"foo", "MZXW6"},
      {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base32_encode(bytes(plain)), encoded);
    // Empty text is not decoded here because base32_decode refuses it with NoSymbols rather than
    // returning no bytes.
    if (!encoded.empty()) {
      EXPECT_EQ(base32_decode(encoded).value(), bytes(plain)) << encoded;
    }
  }
}

TEST(Base32, LenientForms) {
  const auto expected = bytes("foobar");
  // Decoding ignores case, spaces, dashes, line breaks, no-break and ideographic spaces, and '='
  // wherever it stands, even at the start or between symbols.
  for (const std::string text : {"MZXW6YTBOI", "mzxw6ytboi", "MZXW 6YTB OI", "MZXW-6YTB-OI", "MZXW6YTBOI======",
                                 "MZXW\n6YTB\r\nOI", "MZXW\u00a06YTB\u3000OI", "=MZ=XW6YTBOI"}) {
    auto decoded = base32_decode(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, expected) << text;
  }
}

TEST(Base32, Refusals) {
  for (const std::string text : {"", "   ", "==", "-\u2028"}) {
    EXPECT_EQ(base32_decode(text).error(), Base32Error::NoSymbols) << text;
  }
  // 0, 1, 8 and 9 fall outside the A–Z and 2–7 alphabet; punctuation, an accented letter and a
  // lone 0xFF byte are refused as well.
  for (const std::string text : {"MZX0", "MZX1", "MZX8", "MZX9", "MZ.X", "MZ\u00c9X", "\xff"}) {
    EXPECT_EQ(base32_decode(text).error(), Base32Error::InvalidCharacter) << text;
  }
}

TEST(Base32, ShortTextsAndRoundTrip) {
  // One symbol holds 5 bits, under a byte, so "A" decodes to nothing; "AB" holds 10 bits, giving
  // one byte with 2 bits left over.
  EXPECT_TRUE(base32_decode("A").value().empty());
  EXPECT_EQ(base32_decode("AB").value().size(), 1u);
  std::vector<std::uint8_t> data;
  for (int n = 0; n < 70; ++n) {
    const std::string text = base32_encode(data);
    // The length is bits/5 rounded up: one byte gives (8+4)/5 = 2 symbols, and 32 bytes give
    // (256+4)/5 = 52.
    EXPECT_EQ(text.size(), (data.size() * 8 + 4) / 5);
    EXPECT_EQ(text.find('='), std::string::npos);
    if (!data.empty()) {
      EXPECT_EQ(base32_decode(text).value(), data);
    }
    data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
  EXPECT_EQ(base32_encode(std::vector<std::uint8_t>(32, 0xAB)).size(), 52u);
}

TEST(OtpAlgorithmName, ExactTextsOnly) {
  EXPECT_EQ(parse_algorithm_name("SHA256"), OtpAlgorithm::Sha256);
  EXPECT_EQ(parse_algorithm_name("SHA1"), OtpAlgorithm::Sha1);
  EXPECT_EQ(parse_algorithm_name("SHA512"), OtpAlgorithm::Sha512);
  EXPECT_EQ(parse_algorithm_name("sha256"), std::nullopt);
  EXPECT_EQ(parse_algorithm_name(" SHA256"), std::nullopt);
  EXPECT_EQ(parse_algorithm_name("SHA-256"), std::nullopt);
}

}  // namespace
}  // namespace vestrel
