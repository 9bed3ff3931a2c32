#pragma once
// SealedBlob: the one authenticated-encryption record (XChaCha20-Poly1305, IETF construction).
// Every seal binds the record to its place through associated data chosen by the caller.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/crypto_error.hpp"
#include "base/secret_bytes.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {

inline constexpr std::string_view kSealedBlobAlg = "xchacha20poly1305";
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kTagBytes = 16;

struct SealedBlob {
  std::string alg;
  std::vector<std::uint8_t> ct;  // ciphertext followed by the 16-byte tag
  std::vector<std::uint8_t> nonce;
  std::int64_t v = 1;

  static constexpr std::string_view type_label = "struct SealedBlob";

  static SealedBlob seal(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t> plaintext,
                         std::span<const std::uint8_t> associated_data);
  // The same with a given nonce, for known-answer tests and benchmarks.
  static SealedBlob seal_with_nonce(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t, kNonceBytes> nonce,
                                    std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> associated_data);
  [[nodiscard]] static std::expected<SecretBytes, CryptoError> open(const SealedBlob& blob, std::span<const std::uint8_t, 32> key,
                                                      std::span<const std::uint8_t> associated_data);

  // Compact JSON: {"alg":..,"ct":..,"nonce":..,"v":..} with no white space. The members are
  // named once, in the table in sealed_blob.cpp that drives the readers and this writer.
  static void write_json(const SealedBlob& blob, std::string& out);
  static Json to_json_value(const SealedBlob& blob);

  // Object (members in any order) or array of four; only white space may follow a standalone value.
  [[nodiscard]] static std::expected<SealedBlob, JsonError> read_json_bytes(std::span<const std::uint8_t> bytes);
  [[nodiscard]] static std::expected<SealedBlob, JsonError> read_json_text(std::string_view text);
  [[nodiscard]] static std::expected<SealedBlob, JsonError> read_json_value(const Json& value);
  // The single-pass reader behind read_json_text: the object form with exactly the four members
  // (any order, white space around), read straight into the record. None for anything else,
  // which read_json_text then leaves to the strict reader; never a value the strict reader would
  // refuse or read otherwise.
  static std::optional<SealedBlob> quick_read_json_text(std::string_view text);
  // The same into `out`, reusing its storage (for reading many blobs in a row); `out` is
  // unspecified when it gives up.
  static bool quick_read_json_text(std::string_view text, SealedBlob& out);
  // open() into `plaintext`, reusing its storage; `plaintext` is unspecified on a failure.
  [[nodiscard]] static std::expected<void, CryptoError> open_into(const SealedBlob& blob, std::span<const std::uint8_t, 32> key,
                                                    std::span<const std::uint8_t> associated_data,
                                                    SecretBytes& plaintext);

  bool operator==(const SealedBlob&) const = default;
};

// Associated data given as text.
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace vestrel
