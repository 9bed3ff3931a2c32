/*
 * Checks SealedBlob, which holds the alg, ct, nonce and v of a value sealed with
 * XChaCha20-Poly1305. The tests cover a fixed known-answer seal, a fresh nonce per seal, and which
 * tampered or mismatched inputs open refuses with which CryptoError. The JSON tests pin the exact
 * compact text and its length, the round trip through the readers and to_json_value, and what the
 * reader accepts or rejects.
 */
#include "core/crypto/sealed_blob.hpp"

#include <gtest/gtest.h>

#include "support/hex.hpp"

namespace vestrel {
namespace {

using test_support::bytes_of;
using test_support::from_hex;
using test_support::to_hex;

// Views the first 32 bytes as the fixed-size key span that seal and open take; the vector must
// hold at least 32 bytes, as every key here does.
std::span<const std::uint8_t, 32> key_span(const std::vector<std::uint8_t>& key) {
  return std::span<const std::uint8_t, 32>(key.data(), 32);
}

const std::vector<std::uint8_t> kKey(32, 0x42);

// draft-irtf-cfrg-xchacha-03, A.3.1.
TEST(SealedBlob, XChaChaKnownAnswer) {
  const auto key = from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const auto nonce = from_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  const auto aad = from_hex("50515253c0c1c2c3c4c5c6c7");
  const auto plaintext = bytes_of(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.");
  // seal_with_nonce takes the nonce from the caller so the output can match fixed bytes; seal,
  // used below, picks its own.
  const auto blob = SealedBlob::seal_with_nonce(key_span(key), std::span<const std::uint8_t, 24>(nonce.data(), 24),
                                                plaintext, aad);
  // ct is the ciphertext, as long as the 114-byte plaintext, followed by the 16-byte tag on the
  // last line.
  EXPECT_EQ(to_hex(blob.ct),
            "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
            "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
            "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
            "21f9664c97637da9768812f615c68b13b52e"
            "c0875924c1c7987947deafd8780acf49");
  const auto opened = SealedBlob::open(blob, key_span(key), aad);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(opened->begin(), opened->end()), plaintext);
}

TEST(SealedBlob, SealAndOpen) {
  const auto ad = as_bytes("user|event");
  const auto empty = SealedBlob::seal(key_span(kKey), {}, ad);
  // An empty plaintext still gives a 16-byte ct: the tag alone.
  EXPECT_EQ(empty.ct.size(), 16u);
  EXPECT_EQ(empty.nonce.size(), 24u);
  EXPECT_EQ(empty.alg, "xchacha20poly1305");
  EXPECT_EQ(empty.v, 1);
  EXPECT_TRUE(SealedBlob::open(empty, key_span(kKey), ad).value().empty());

  const auto a = SealedBlob::seal(key_span(kKey), bytes_of("same"), ad);
  const auto b = SealedBlob::seal(key_span(kKey), bytes_of("same"), ad);
  // Two seals of the same plaintext under the same key differ because each draws its own nonce.
  EXPECT_NE(a.nonce, b.nonce);
  EXPECT_NE(a.ct, b.ct);
}

TEST(SealedBlob, OpenRefusals) {
  const auto ad = as_bytes("owner|event-1");
  const auto good = SealedBlob::seal(key_span(kKey), bytes_of("secret"), ad);
  const std::vector<std::uint8_t> other_key(32, 0x43);

  struct Case {
    std::string name;
    SealedBlob blob;
    std::vector<std::uint8_t> key;
    std::string ad;
    CryptoError expected;
  };
  // with copies good and applies one change, so each case differs from a valid blob in exactly one
  // field.
  auto with = [&](auto change) {
    SealedBlob copy = good;
    change(copy);
    return copy;
  };
  const std::vector<Case> cases = {
      {"other key", good, other_key, "owner|event-1", CryptoError::Invalid},
      {"other ad", good, kKey, "owner|event-2", CryptoError::Invalid},
      {"flipped tag", with([](SealedBlob& b) { b.ct.back() ^= 1; }), kKey, "owner|event-1", CryptoError::Invalid},
      {"15-byte ct", with([](SealedBlob& b) { b.ct.resize(15); }), kKey, "owner|event-1", CryptoError::Invalid},
      {"empty ct", with([](SealedBlob& b) { b.ct.clear(); }), kKey, "owner|event-1", CryptoError::Invalid},
      {"v 2", with([](SealedBlob& b) { b.v = 2; }), kKey, "owner|event-1", CryptoError::Unsupported},
      {"v -1", with([](SealedBlob& b) { b.v = -1; }), kKey, "owner|event-1", CryptoError::Unsupported},
      {"alg case", with([](SealedBlob& b) { b.alg = "XChaCha20-Poly1305"; }), kKey, "owner|event-1",
       CryptoError::Unsupported},
      {"12-byte nonce", with([](SealedBlob& b) { b.nonce.resize(12); }), kKey, "owner|event-1",
       CryptoError::Unsupported},
  };
  for (const auto& c : cases) {
    const auto opened = SealedBlob::open(c.blob, key_span(c.key), as_bytes(c.ad));
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error(), c.expected) << c.name;
  }
}

TEST(SealedBlob, CompactJsonFormAndLength) {
  for (std::size_t n : {0u, 1u, 2u, 3u, 32u, 300u}) {
    const auto blob = SealedBlob::seal(key_span(kKey), std::vector<std::uint8_t>(n, 7), {});
    std::string text;
    SealedBlob::write_json(blob, text);
    // 84 fixed characters (keys, quotes, the alg name, the 32 base64 characters of the 24-byte
    // nonce and v) plus padded base64 of the n+16 byte ct; for n = 32, 48 bytes give 64
    // characters, so 148 in all.
    EXPECT_EQ(text.size(), 84 + 4 * ((n + 16 + 2) / 3)) << n;
    EXPECT_EQ(text.rfind("{\"alg\":\"xchacha20poly1305\",\"ct\":\"", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 8), "\",\"v\":1}");
    EXPECT_EQ(SealedBlob::read_json_text(text).value(), blob);
    // to_json_value's dump must match write_json byte for byte, key order included.
    EXPECT_EQ(SealedBlob::to_json_value(blob).dump(), text);
  }
  SealedBlob odd{"a\"\\\x01\t/é", {}, {}, -5};
  std::string text;
  SealedBlob::write_json(odd, text);
  EXPECT_EQ(text, "{\"alg\":\"a\\\"\\\\\\u0001\\t/é\",\"ct\":\"\",\"nonce\":\"\",\"v\":-5}");
}

TEST(SealedBlob, Reader) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Accepted inputs include keys in any order with unknown keys ignored, the four fields as an
  // array in order, a negative v and whitespace around the text. Rejected inputs include a wrong
  // array length, duplicate keys, unpadded or wrongly padded base64, QR== (which differs from QQ==
  // only in bits the padding leaves unused), a v that is not an integer in range, a non-string
  // alg, and trailing text or NUL bytes.
  const std::vector<Case> cases = {
      {R"({"alg":"x","ct":"QQ==","nonce":"","v":1})", true},
      {R"({"v":1,"nonce":"","ct":"QQ==","alg":"x","extra":[1,{"a":null}]})", true},
      {R"(["x","QQ==","",1])", true},
      {R"({"alg":"x","ct":"QQ==","nonce":"","v":-1})", true},
      {"  {\"alg\":\"x\",\"ct\":\"\",\"nonce\":\"\",\"v\":1}\n", true},
      {R"(["x","QQ==","",1,2])", false},
      {R"(["x","QQ==",""])", false},
      {R"({"alg":"x","ct":"QQ==","ct":"QQ==","nonce":"","v":1})", false},
      {R"({"alg":"x","ct":"QQ","nonce":"","v":1})", false},
      {R"({"alg":"x","ct":"QQ=","nonce":"","v":1})", false},
      {R"({"alg":"x","ct":"QR==","nonce":"","v":1})", false},
      {R"({"alg":"x","ct":"QQ==","nonce":"","v":1.0})", false},
      {R"({"alg":"x","ct":"QQ==","nonce":"","v":"1"})", false},
      {R"({"alg":"x","ct":"QQ==","nonce":"","v":18446744073709551615})", false},
      {R"({"alg":"x","ct":"QQ==","nonce":"","v":null})", false},
      {R"({"alg":1,"ct":"QQ==","nonce":"","v":1})", false},
      {R"({"alg":"x","ct":"QQ==","nonce":"","v":1} x)", false},
      {std::string(R"({"alg":"x","ct":"QQ==","nonce":"","v":1})") + std::string(1, '\0') + "x", false},
      {std::string(R"({"alg":"x","ct":"QQ==","nonce":"","v":1})") + std::string(16, '\0'), false},
      {R"("text")", false},
  };
  for (const auto& c : cases) {
    // The text and byte entry points must agree on every case.
    EXPECT_EQ(SealedBlob::read_json_text(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(SealedBlob::read_json_bytes(bytes_of(c.text)).has_value(), c.ok) << c.text;
  }
  // The error for a missing field names both the field and the struct.
  const auto missing = SealedBlob::read_json_text(R"({"alg":"x","v":1})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().description.find("`ct`"), std::string::npos);
  EXPECT_NE(missing.error().description.find("struct SealedBlob"), std::string::npos);
}

}  // namespace
}  // namespace vestrel
