#include "core/crypto/sealed_blob.hpp"

#include <sodium.h>

#include "core/crypto/random.hpp"
#include "core/crypto/sodium_init.hpp"
#include "core/encoding/base64.hpp"
#include "core/json/json_writer.hpp"

namespace vestrel {

SealedBlob SealedBlob::seal(std::span<const std::uint8_t, 32> key, std::span<const std::uint8_t> plaintext,
                            std::span<const std::uint8_t> associated_data) {
  std::array<std::uint8_t, kNonceBytes> nonce;
  fill_random(nonce);
  return seal_with_nonce(key, nonce, plaintext, associated_data);
}

SealedBlob SealedBlob::seal_with_nonce(std::span<const std::uint8_t, 32> key,
                                       std::span<const std::uint8_t, kNonceBytes> nonce,
                                       std::span<const std::uint8_t> plaintext,
                                       std::span<const std::uint8_t> associated_data) {
  ensure_sodium();
  SealedBlob blob{std::string(kSealedBlobAlg), std::vector<std::uint8_t>(plaintext.size() + kTagBytes),
                  std::vector<std::uint8_t>(nonce.begin(), nonce.end()), 1};
  unsigned long long ct_len = 0;
  // libsodium wipes its subkey, block state and one-time Poly1305 key itself.
  crypto_aead_xchacha20poly1305_ietf_encrypt(blob.ct.data(), &ct_len, plaintext.data(), plaintext.size(),
                                             associated_data.data(), associated_data.size(), nullptr,
                                             nonce.data(), key.data());
  return blob;
}

std::expected<SecretBytes, CryptoError> SealedBlob::open(const SealedBlob& blob, std::span<const std::uint8_t, 32> key,
                                                         std::span<const std::uint8_t> associated_data) {
  ensure_sodium();
  if (blob.v != 1 || blob.alg != kSealedBlobAlg || blob.nonce.size() != kNonceBytes) {
    return std::unexpected(CryptoError::Unsupported);
  }
  if (blob.ct.size() < kTagBytes) return std::unexpected(CryptoError::Invalid);
  SecretBytes plaintext(blob.ct.size() - kTagBytes);
  unsigned long long plaintext_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &plaintext_len, nullptr, blob.ct.data(),
                                                 blob.ct.size(), associated_data.data(), associated_data.size(),
                                                 blob.nonce.data(), key.data()) != 0) {
    return std::unexpected(CryptoError::Invalid);
  }
  return plaintext;
}

void write_base64_field(std::string& out, std::string_view key, std::span<const std::uint8_t> bytes, bool first) {
  append_json_key(out, key, first);
  out += '"';
  append_base64(out, bytes);
  out += '"';
}

void SealedBlob::write_json(const SealedBlob& blob, std::string& out) {
  out += '{';
  append_json_key(out, "alg", true);
  append_json_string(out, blob.alg);
  write_base64_field(out, "ct", blob.ct);
  write_base64_field(out, "nonce", blob.nonce);
  append_json_key(out, "v", false);
  append_json_i64(out, blob.v);
  out += '}';
}

void value_struct_put_alg(Json& object, std::string_view alg) { object["alg"] = std::string(alg); }

void value_struct_put_base64(Json& object, std::string_view key, std::span<const std::uint8_t> bytes) {
  object[std::string(key)] = base64_encode(bytes);
}

void value_struct_put_i64(Json& object, std::string_view key, std::int64_t value) { object[std::string(key)] = value; }

Json SealedBlob::to_json_value(const SealedBlob& blob) {
  Json object = Json::object();
  value_struct_put_alg(object, blob.alg);
  value_struct_put_base64(object, "ct", blob.ct);
  value_struct_put_base64(object, "nonce", blob.nonce);
  value_struct_put_i64(object, "v", blob.v);
  return object;
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_value(const Json& value) {
  static constexpr MemberSpec kMembers[] = {{"alg"}, {"ct"}, {"nonce"}, {"v"}};
  auto members = read_record(value, type_label, kMembers);
  if (!members) return std::unexpected(members.error());
  auto alg = json_string(*(*members)[0], "alg", type_label);
  if (!alg) return std::unexpected(alg.error());
  auto ct = json_base64(*(*members)[1], "ct", type_label);
  if (!ct) return std::unexpected(ct.error());
  auto nonce = json_base64(*(*members)[2], "nonce", type_label);
  if (!nonce) return std::unexpected(nonce.error());
  auto v = json_i64(*(*members)[3], "v", type_label);
  if (!v) return std::unexpected(v.error());
  return SealedBlob{std::move(*alg), std::move(*ct), std::move(*nonce), *v};
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_text(std::string_view text) {
  return read_json_text_as<SealedBlob>(text);
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_bytes(std::span<const std::uint8_t> bytes) {
  return read_json_bytes_as<SealedBlob>(bytes);
}

}  // namespace vestrel
