#include "core/crypto/sealed_blob.hpp"

#include <sodium.h>

#include "base/random.hpp"
#include "base/sodium_init.hpp"
#include "core/encoding/base64.hpp"
#include "core/json/json_cursor.hpp"
#include "core/json/json_writer.hpp"
#include "base/try.hpp"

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
  SecretBytes plaintext;
  if (auto opened = open_into(blob, key, associated_data, plaintext); !opened) return std::unexpected(opened.error());
  return plaintext;
}

std::expected<void, CryptoError> SealedBlob::open_into(const SealedBlob& blob, std::span<const std::uint8_t, 32> key,
                                                       std::span<const std::uint8_t> associated_data,
                                                       SecretBytes& plaintext) {
  ensure_sodium();
  if (blob.v != 1 || blob.alg != kSealedBlobAlg || blob.nonce.size() != kNonceBytes) {
    return std::unexpected(CryptoError::Unsupported);
  }
  if (blob.ct.size() < kTagBytes) return std::unexpected(CryptoError::Invalid);
  plaintext.resize(blob.ct.size() - kTagBytes);
  unsigned long long plaintext_len = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &plaintext_len, nullptr, blob.ct.data(),
                                                 blob.ct.size(), associated_data.data(), associated_data.size(),
                                                 blob.nonce.data(), key.data()) != 0) {
    return std::unexpected(CryptoError::Invalid);
  }
  return {};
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
  auto members = VESTREL_TRY(read_record(value, type_label, kMembers));
  auto alg = VESTREL_TRY(json_string(*members[0], "alg", type_label));
  auto ct = VESTREL_TRY(json_base64(*members[1], "ct", type_label));
  auto nonce = VESTREL_TRY(json_base64(*members[2], "nonce", type_label));
  auto v = VESTREL_TRY(json_i64(*members[3], "v", type_label));
  return SealedBlob{std::move(alg), std::move(ct), std::move(nonce), v};
}

std::optional<SealedBlob> SealedBlob::quick_read_json_text(std::string_view text) {
  SealedBlob blob;
  if (!quick_read_json_text(text, blob)) return std::nullopt;
  return blob;
}

bool SealedBlob::quick_read_json_text(std::string_view text, SealedBlob& blob) {
  static constexpr std::string_view kNames[] = {"alg", "ct", "nonce", "v"};
  JsonCursor cursor(text);
  cursor.skip_space();
  std::string scratch;
  const auto read_bytes = [&](std::vector<std::uint8_t>& out) { return cursor.read_base64(out); };
  const auto seen = cursor.read_known_members(kNames, [&](std::size_t member) {
    switch (member) {
      case 0: {
        const auto alg = cursor.read_string(scratch);
        if (!alg) return false;
        blob.alg = *alg;
        return true;
      }
      case 1: return read_bytes(blob.ct);
      case 2: return read_bytes(blob.nonce);
      default: {
        const auto v = cursor.read_i64();
        if (!v) return false;
        blob.v = *v;
        return true;
      }
    }
  });
  return seen == 0b1111 && cursor.finish();
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_text(std::string_view text) {
  if (auto quick = quick_read_json_text(text)) return std::move(*quick);
  return read_json_text_as<SealedBlob>(text);
}

std::expected<SealedBlob, JsonError> SealedBlob::read_json_bytes(std::span<const std::uint8_t> bytes) {
  return read_json_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vestrel
