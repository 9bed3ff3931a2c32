/*
 * Seals and opens XChaCha20-Poly1305 records with libsodium and converts them to and from JSON.
 * seal draws a random nonce and hands off to seal_with_nonce, while open wraps open_into, which
 * checks version, algorithm and nonce length before it decrypts. One field table,
 * kSealedBlobFields, drives the compact writer, the table reader and the single-pass quick reader,
 * so the member names live in one place. read_json_text tries the quick reader first and falls
 * back to the strict reader.
 */
#include "core/crypto/sealed_blob.hpp"

#include <sodium.h>

#include "base/random.hpp"
#include "base/sodium_init.hpp"
#include "core/json/record_fields.hpp"
#include "base/try.hpp"

namespace vestrel {

SealedBlob SealedBlob::seal(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t> plaintext,
                            std::span<const std::uint8_t> associated_data) {
  std::array<std::uint8_t, kNonceBytes> nonce;
  // Each seal gets a fresh nonce from fill_random, so sealing the same plaintext under the same
  // key twice gives different records.
  fill_random(nonce);
  return seal_with_nonce(key, nonce, plaintext, associated_data);
}

SealedBlob SealedBlob::seal_with_nonce(std::span<const std::uint8_t, 32> key,
                                       std::span<const std::uint8_t, kNonceBytes> nonce,
                                       std::span<const std::uint8_t> plaintext,
                                       std::span<const std::uint8_t> associated_data) {
  ensure_sodium();
  // ct is sized as plaintext plus the 16-byte tag, because the combined-mode encrypt writes both
  // into it: a 32-byte key becomes a 48-byte ct. The version starts at 1, the only version
  // open_into accepts.
  SealedBlob blob{std::string(kSealedBlobAlg), std::vector<std::uint8_t>(plaintext.size() + kTagBytes),
                  std::vector<std::uint8_t>(nonce.begin(), nonce.end()), 1};
  // This receives the written length, plaintext size plus tag, which is already ct's size, so it
  // is not read afterwards.
  unsigned long long ct_len = 0;
  // libsodium wipes its subkey, block state and one-time Poly1305 key itself.
  crypto_aead_xchacha20poly1305_ietf_encrypt(blob.ct.data(), &ct_len, plaintext.data(), plaintext.size(),
                                             associated_data.data(), associated_data.size(), nullptr,
                                             nonce.data(), key.data());
  return blob;
}

std::expected<SecretBytes, CryptoError> SealedBlob::open(const SealedBlob& blob, std::span<const std::uint8_t, 32> key,
                                                         std::span<const std::uint8_t> associated_data) {
  SecretBytes plaintext;
  if (auto opened = open_into(blob, key, associated_data, plaintext); !opened) return std::unexpected(opened.error());
  return plaintext;
}

std::expected<void, CryptoError> SealedBlob::open_into(const SealedBlob& blob, std::span<const std::uint8_t, 32> key,
                                                       std::span<const std::uint8_t> associated_data,
                                                       SecretBytes& plaintext) {
  ensure_sodium();
  // These cases report Unsupported rather than Invalid, because a different version, algorithm or
  // nonce length is a kind of record this code does not read, not a failed authentication.
  if (blob.v != 1 || blob.alg != kSealedBlobAlg || blob.nonce.size() != kNonceBytes) {
    return std::unexpected(CryptoError::Unsupported);
  }
  // A ct shorter than the tag cannot hold one, and the subtraction below would wrap around, so it
  // fails as Invalid before any decryption.
  if (blob.ct.size() < kTagBytes) return std::unexpected(CryptoError::Invalid);
  // The plaintext is exactly ct minus the tag, so a ct of 16 bytes opens to an empty plaintext.
  plaintext.resize(blob.ct.size() - kTagBytes);
  unsigned long long plaintext_len = 0;
  // A wrong key, different associated data and altered bytes all give a nonzero return here and
  // map to the one Invalid result.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &plaintext_len, nullptr, blob.ct.data(),
                                                 blob.ct.size(), associated_data.data(), associated_data.size(),
                                                 blob.nonce.data(), key.data()) != 0) {
    return std::unexpected(CryptoError::Invalid);
  }
  return {};
}

namespace {

// write_json emits the members in this table's order; ct and nonce travel as Base64 text.
constexpr std::array<Field<SealedBlob>, 4> kSealedBlobFields = {
    string_field<&SealedBlob::alg>("alg"), base64_field<&SealedBlob::ct>("ct"),
    base64_field<&SealedBlob::nonce>("nonce"), i64_field<&SealedBlob::v>("v")};

}  // namespace

void SealedBlob::write_json(const SealedBlob& blob, std::string& out) {
  write_compact_object<kSealedBlobFields>(out, blob);
}

Json SealedBlob::to_json_value(const SealedBlob& blob) {
  std::string text;
  write_json(blob, text);
  // The Json value is built by writing compact text and parsing it back, so its content matches
  // write_json's output.
  return Json::parse(text);
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_value(const Json& value) {
  return read_table<SealedBlob>(value, type_label, kSealedBlobFields);
}

std::optional<SealedBlob> SealedBlob::quick_read_json_text(std::string_view text) {
  SealedBlob blob;
  // The overload below fills a default blob, and a failed read discards it instead of returning a
  // partial record.
  if (!quick_read_json_text(text, blob)) return std::nullopt;
  return blob;
}

bool SealedBlob::quick_read_json_text(std::string_view text, SealedBlob& blob) {
  JsonCursor cursor(text);
  cursor.skip_space();
  // finish must also succeed, so text after the object makes the quick read give up instead of
  // accepting a prefix.
  return quick_read_object<kSealedBlobFields>(cursor, blob) && cursor.finish();
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_text(std::string_view text) {
  // Anything the quick reader declines, such as the array form or extra members, goes to the
  // strict reader, which also produces the error.
  if (auto quick = quick_read_json_text(text)) return std::move(*quick);
  return read_json_text_as<SealedBlob>(text);
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_bytes(std::span<const std::uint8_t> bytes) {
  // The bytes are viewed as text without copying or validation; the readers do all the checking.
  return read_json_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vestrel
