/*
 * Tests base64_encode, append_base64, base64url_encode_unpadded and base64_decode_strict: the RFC
 * 4648 vectors, texts the strict decoder must refuse, agreement with libsodium's encoder for
 * lengths 0 to 299, and round trips over the same lengths.
 */
#include "core/encoding/base64.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

namespace vestrel {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, Rfc4648Vectors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(bytes(plain)), encoded);
    EXPECT_EQ(base64_decode_strict(encoded).value(), bytes(plain)) << encoded;
  }
  // 0xFB 0xFF reaches the last two symbols of the alphabet, where the standard ('+', '/') and URL
  // ('-', '_') alphabets differ; the URL form also drops the '='.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
  EXPECT_EQ(base64url_encode_unpadded(std::vector<std::uint8_t>{0xFB, 0xFF}), "-_8");
  EXPECT_EQ(base64url_encode_unpadded(bytes("foob")), "Zm9vYg");
}

TEST(Base64, StrictRefusals) {
  EXPECT_EQ(base64_decode_strict("QQ==").value(), bytes("A"));
  // Strict decoding needs full padding, no whitespace or line breaks, no URL symbols, '=' only at
  // the end, and zero in the unused low bits: "QR==" is refused while "QQ==" gives "A".
  for (const std::string text : {"QQ", "QQ=", "QR==", "Q Q==", "QQ==\n", "Zm9v=", "-_8=", "Zm9v\n", "Z===",
                                 "====", "Zg==Zg=="}) {
    EXPECT_FALSE(base64_decode_strict(text).has_value()) << text;
  }
}

// Faults a table-driven decoder could bring: "=" in every wrong place, non-zero unused bits for
// both padding lengths, bytes next to the alphabet's ranges and from 0x80 up, in every position.
TEST(Base64, TableDecoderRefusals) {
  std::vector<std::string> refused = {
      "=QQQ", "Q=QQ", "QQ=Q", "=QQ=", "Q=Q=", "=Q==", "Q===", "QQQQ=QQQ", "QQ==QQQQ", "QUE=QQ==",
      "QR==", "QX==", "Q/==", "QUF=", "QUG=", "QU/=",
  };
  // Each bad byte is put at each of the 8 positions of a text with two padding symbols and one
  // with one, giving 15 × 2 × 8 = 240 more refusals; the bytes sit just outside the alphabet's
  // ranges or are control or high bytes.
  for (const char bad : {'@', '[', '`', '{', '*', ',', '-', '.', ':', '_', '\0', '\x7F', '\x80', '\xC3', '\xFF'}) {
    for (const std::string valid : {"QUJDRA==", "QUJDREU="}) {
      for (std::size_t at = 0; at < valid.size(); ++at) {
        std::string text = valid;
        text[at] = bad;
        refused.push_back(text);
      }
    }
  }
  for (const auto& text : refused) EXPECT_FALSE(base64_decode_strict(text).has_value()) << text;
  EXPECT_EQ(base64_decode_strict("QUJDRA==").value(), bytes("ABCD"));
  EXPECT_EQ(base64_decode_strict("QUJDREU=").value(), bytes("ABCDE"));
}

TEST(Base64, TableEncoderWritesWhatLibsodiumWrites) {
  std::vector<std::uint8_t> data;
  for (int length = 0; length < 300; ++length) {
    // sodium_base64_ENCODED_LEN counts the terminating NUL, so the buffer is one byte longer than
    // the text.
    std::string expected(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(expected.data(), expected.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
    expected.pop_back();  // the terminator
    EXPECT_EQ(base64_encode(data), expected) << length;
    // Starting from "x" checks that append_base64 adds to existing text rather than replacing it.
    std::string appended = "x";
    append_base64(appended, data);
    EXPECT_EQ(appended, "x" + expected) << length;
    // 89 is odd, so length*89+251 modulo 256 runs through all 256 byte values over 256 steps.
    data.push_back(static_cast<std::uint8_t>(length * 89 + 251));
  }
}

TEST(Base64, RoundTripsEveryByteAtEveryLength) {
  std::vector<std::uint8_t> data;
  for (int length = 0; length < 300; ++length) {
    const auto decoded = base64_decode_strict(base64_encode(data));
    ASSERT_TRUE(decoded.has_value()) << length;
    EXPECT_EQ(*decoded, data) << length;
    // 167 is odd as well, so the 300 lengths put each byte value into the data at least once.
    data.push_back(static_cast<std::uint8_t>(length * 167 + 13));
  }
}

}  // namespace
}  // namespace vestrel
