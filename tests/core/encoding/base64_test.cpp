#include "core/encoding/base64.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
  EXPECT_EQ(base64url_encode_unpadded(std::vector<std::uint8_t>{0xFB, 0xFF}), "-_8");
  EXPECT_EQ(base64url_encode_unpadded(bytes("foob")), "Zm9vYg");
}

TEST(Base64, StrictRefusals) {
  EXPECT_EQ(base64_decode_strict("QQ==").value(), bytes("A"));
  for (const std::string text : {"QQ", "QQ=", "QR==", "Q Q==", "QQ==\n", "Zm9v=", "-_8=", "Zm9v\n", "Z===",
                                 "====", "Zg==Zg=="}) {
    EXPECT_FALSE(base64_decode_strict(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace vestrel
