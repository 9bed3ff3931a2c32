/*
 * Computes a TOTP code: the clamped time is divided into a counter, the counter is HMAC'd with the
 * account's hash, four bytes of the MAC are chosen by dynamic truncation, and the result is
 * reduced modulo 10^digits and written in decimal with leading zeros.
 */
#include "core/otp/totp.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace vestrel {
namespace {
// Any value other than Sha256 or Sha512 uses SHA-1.
const EVP_MD* hash_of(OtpAlgorithm algorithm) {
  switch (algorithm) {
    case OtpAlgorithm::Sha256: return EVP_sha256();
    case OtpAlgorithm::Sha512: return EVP_sha512();
    case OtpAlgorithm::Sha1: break;
  }
  return EVP_sha1();
}
}  // namespace

std::string totp_code(std::span<const std::uint8_t> secret, OtpAlgorithm algorithm, std::uint32_t digits,
                      std::uint32_t period, std::int64_t unix_time) {
  const std::uint64_t t = unix_time > 0 ? static_cast<std::uint64_t>(unix_time) : 0;
  // E.g. time 59 with period 30 gives counter 1.
  const std::uint64_t counter = t / (period == 0 ? 1 : period);

  std::array<std::uint8_t, 8> message;
  // The counter as 8 big-endian bytes, most significant first.
  for (int i = 0; i < 8; ++i) message[i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));

  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac;
  unsigned int mac_len = 0;
  // An empty secret still passes a non-null key pointer, with length 0.
  static const std::uint8_t empty_key = 0;
  HMAC(hash_of(algorithm), secret.empty() ? &empty_key : secret.data(), static_cast<int>(secret.size()),
       message.data(), message.size(), mac.data(), &mac_len);

  // The low four bits of the last MAC byte pick an offset of 0 to 15; the four bytes from there,
  // with the top bit masked off, form a 31-bit value.
  const std::size_t offset = mac[mac_len - 1] & 0x0F;
  std::uint64_t value = (static_cast<std::uint64_t>(mac[offset] & 0x7F) << 24) |
                        (static_cast<std::uint64_t>(mac[offset + 1]) << 16) |
                        (static_cast<std::uint64_t>(mac[offset + 2]) << 8) | mac[offset + 3];

  // 10^19 is the largest power of ten that fits in 64 bits.
  if (digits <= 19) {
    std::uint64_t modulus = 1;
    for (std::uint32_t i = 0; i < digits; ++i) modulus *= 10;
    value %= modulus;
  }

  // At most 19 characters of value plus padding; built from the right without allocation
  // beyond the result itself.
  std::array<char, 20> text;
  std::size_t len = 0;
  do {
    text[len++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string code;
  code.reserve(std::max<std::size_t>(digits, len));
  // E.g. 6 digits and value 42 give "000042".
  if (digits > len) code.append(digits - len, '0');
  while (len > 0) code += text[--len];
  return code;
}

}  // namespace vestrel
