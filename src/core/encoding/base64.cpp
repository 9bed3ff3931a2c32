#include "core/encoding/base64.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <string_view>

#include "base/sodium_init.hpp"

namespace vestrel {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of each 12-bit value.
constexpr std::array<std::array<char, 2>, 4096> kPairTable = [] {
  std::array<std::array<char, 2>, 4096> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3F]};
  return table;
}();

}  // namespace

// Table-driven rather than libsodium's constant-time encoder: what passes through here
// (ciphertexts, nonces, salts, stored rows) is not secret, and a save encodes every new row.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  const std::size_t start = out.size();
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* written = out.data() + start;
  const std::uint8_t* in = bytes.data();
  const std::size_t full_groups = bytes.size() / 3;
  for (std::size_t group = 0; group < full_groups; ++group, in += 3, written += 4) {
    const std::uint32_t bits = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    std::memcpy(written, kPairTable[bits >> 12].data(), 2);
    std::memcpy(written + 2, kPairTable[bits & 0xFFF].data(), 2);
  }
  switch (bytes.size() % 3) {
    case 1: {
      const std::uint32_t bits = std::uint32_t{in[0]} << 16;
      written[0] = kAlphabet[bits >> 18];
      written[1] = kAlphabet[(bits >> 12) & 0x3F];
      written[2] = '=';
      written[3] = '=';
      break;
    }
    case 2: {
      const std::uint32_t bits = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8;
      written[0] = kAlphabet[bits >> 18];
      written[1] = kAlphabet[(bits >> 12) & 0x3F];
      written[2] = kAlphabet[(bits >> 6) & 0x3F];
      written[3] = '=';
      break;
    }
    default: break;
  }
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_base64(out, bytes);
  return out;
}

std::string base64url_encode_unpadded(std::span<const std::uint8_t> bytes) {
  ensure_sodium();
  const std::size_t encoded_len = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  std::string out(encoded_len, '\0');
  sodium_bin2base64(out.data(), encoded_len, bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(encoded_len - 1);  // drop the terminator written by libsodium
  return out;
}

namespace {

constexpr std::uint8_t kNotBase64 = 0xFF;

// The 6-bit value of each byte of the standard alphabet; kNotBase64 for every other byte,
// "=" and bytes from 0x80 up included.
constexpr std::array<std::uint8_t, 256> kDecodeTable = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotBase64);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}();

std::uint32_t sextet(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

}  // namespace

// Table-driven rather than libsodium's constant-time decoder: what passes through here (ciphertexts,
// nonces, salts) is not secret, and the event log decodes every row's ciphertext on each rebuild.
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!base64_decode_strict_into(text, out)) return std::nullopt;
  return out;
}

bool base64_decode_strict_into(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.size() % 4 != 0) return false;
  out.clear();
  if (text.empty()) return true;
  std::size_t padding = 0;
  if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  out.resize(text.size() / 4 * 3 - padding);

  // Every group but a padded last one carries three bytes; "=" anywhere in it fails the table.
  const std::size_t full_groups = text.size() / 4 - (padding != 0 ? 1 : 0);
  const char* in = text.data();
  std::uint8_t* written = out.data();
  for (std::size_t group = 0; group < full_groups; ++group, in += 4, written += 3) {
    const std::uint32_t a = sextet(in[0]), b = sextet(in[1]), c = sextet(in[2]), d = sextet(in[3]);
    if (((a | b | c | d) & 0xC0) != 0) return false;  // a kNotBase64 among them
    const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
    written[0] = static_cast<std::uint8_t>(bits >> 16);
    written[1] = static_cast<std::uint8_t>(bits >> 8);
    written[2] = static_cast<std::uint8_t>(bits);
  }
  if (padding == 0) return true;

  // The padded group: "ab==" carries one byte, "abc=" two; the bits past them must be zero.
  const std::uint32_t a = sextet(in[0]), b = sextet(in[1]), c = padding == 2 ? 0 : sextet(in[2]);
  if (((a | b | c) & 0xC0) != 0) return false;
  const std::uint32_t bits = a << 18 | b << 12 | c << 6;
  const std::uint32_t unused_bits = padding == 2 ? 0xFFFF : 0xFF;
  if ((bits & unused_bits) != 0) return false;
  written[0] = static_cast<std::uint8_t>(bits >> 16);
  if (padding == 1) written[1] = static_cast<std::uint8_t>(bits >> 8);
  return true;
}

}  // namespace vestrel
