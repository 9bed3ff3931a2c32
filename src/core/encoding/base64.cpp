#include "core/encoding/base64.hpp"

#include <sodium.h>

#include "core/crypto/sodium_init.hpp"

namespace vestrel {

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  ensure_sodium();
  const std::size_t encoded_len = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  const std::size_t start = out.size();
  out.resize(start + encoded_len);
  sodium_bin2base64(out.data() + start, encoded_len, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // drop the terminator written by libsodium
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

std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text) {
  ensure_sodium();
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t out_len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &out_len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(out_len);
  return out;
}

}  // namespace vestrel
