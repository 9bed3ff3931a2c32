/*
 * Builds and unwraps the vault key hierarchy. Creation draws a random vault key and recovery key,
 * derives an Argon2id key from the master password under fresh parameters, and seals the vault key
 * twice, once under each key, with associated data naming the purpose and the user id. Unlocking
 * runs one path backward and maps crypto errors to UnlockError; the recovery path decodes Base32
 * instead of deriving a key. Recovery keys are shown as grouped Base32 and can be replaced without
 * touching the password wrap. Field tables at the end drive the JSON forms.
 */
#include "core/crypto/vault_keys.hpp"

#include <sodium.h>

#include "base/random.hpp"
#include "base/sodium_init.hpp"
#include "base/wipe.hpp"
#include "core/json/record_fields.hpp"
#include "core/encoding/base32.hpp"
#include "core/text/nfc.hpp"
#include "base/try.hpp"

namespace vestrel {
namespace {

// These are the bounds a stored parameter set must fall within. The memory bounds are 8 MiB and 1
// GiB in bytes, and the creation setting of 64 MiB lies inside them.
constexpr std::int64_t kMinOps = 1, kMaxOps = 10;
constexpr std::int64_t kMinMem = 8'388'608, kMaxMem = 1'073'741'824;

// This is checked before Argon2id runs, so a record asking for too much work or memory, or with a
// wrong salt length, is refused without spending it.
bool supported(const KdfParams& params) {
  return params.alg == kArgon2idAlg && params.salt.size() == crypto_pwhash_SALTBYTES && params.opslimit >= kMinOps &&
         params.opslimit <= kMaxOps && params.memlimit >= kMinMem && params.memlimit <= kMaxMem;
}

[[nodiscard]] UnlockKeyResult key_from_plaintext(const SecretBytes& plaintext) {
  // A record that authenticates but holds a length other than 32 bytes is Unsupported, not a wrong
  // secret.
  if (plaintext.size() != Key32::size()) return std::unexpected(UnlockError::Unsupported);
  return Key32(std::span<const std::uint8_t, 32>(plaintext.data(), 32));
}

}  // namespace

std::string wrap_associated_data(WrapPurpose purpose, const Uuid& user_id) {
  std::string ad(kKeyWrapLabel);
  // Both middles are 10 bytes, so the two purposes differ only in this word. Binding the purpose
  // and the user id keeps a password wrap from opening as a recovery wrap or for another user.
  ad += purpose == WrapPurpose::Password ? "|password|" : "|recovery|";
  user_id.append_to(ad);
  return ad;
}

std::expected<Key32, CryptoError> derive_password_key(std::string_view master_password, const KdfParams& params) {
  if (!supported(params)) return std::unexpected(CryptoError::Unsupported);
  ensure_sodium();
  // Normalising first makes composed and decomposed forms of the same password derive the same
  // key; a normalisation failure reports Kdf.
  auto normalized = normalize_nfc_secret(master_password);
  if (!normalized) return std::unexpected(CryptoError::Kdf);
  Key32 key;
  // libsodium takes the memory limit in bytes and uses memlimit / 1024 KiB, one lane.
  if (crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char*>(normalized->data()), normalized->size(),
                    params.salt.data(), static_cast<unsigned long long>(params.opslimit),
                    static_cast<std::size_t>(params.memlimit), crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::unexpected(CryptoError::Kdf);
  }
  return key;
}

std::expected<CreatedKeys, CryptoError> create_vault_keys_task(const SecretText& master_password, Uuid user_id) {
  CreatedKeys created;
  // Both keys are random; the recovery key is never derived from anything, which is why unlocking
  // with it needs no Argon2id.
  fill_random(created.vault_key.span());
  fill_random(created.recovery_key.span());
  // New vaults use the creation constants and a fresh 16-byte salt. These parameters are stored
  // with the wrap, and unlocking reruns the derivation with the stored values, not with the
  // constants.
  KdfParams params{std::string(kArgon2idAlg), std::vector<std::uint8_t>(crypto_pwhash_SALTBYTES), kCreateOpsLimit,
                   kCreateMemLimit};
  fill_random(params.salt);
  auto password_key = VESTREL_TRY(derive_password_key(master_password.view(), params));  // `created` wipes both keys
  created.wrapped.wrapped_by_password = SealedBlob::seal(password_key.span(), created.vault_key.span(),
                                                         as_bytes(wrap_associated_data(WrapPurpose::Password, user_id)));
  created.wrapped.password_kdf = std::move(params);
  created.wrapped.wrapped_by_recovery = SealedBlob::seal(created.recovery_key.span(), created.vault_key.span(),
                                                         as_bytes(wrap_associated_data(WrapPurpose::Recovery, user_id)));
  return created;
}

UnlockKeyResult unlock_with_password_task(const SecretText& master_password, WrappedVaultKeys keys, Uuid user_id) {
  auto password_key = derive_password_key(master_password.view(), keys.password_kdf);
  // Any derivation failure, including stored parameters out of range, is Unsupported; only a
  // failed authentication below counts as a wrong password.
  if (!password_key) return std::unexpected(UnlockError::Unsupported);
  auto plaintext = SealedBlob::open(keys.wrapped_by_password, password_key->span(),
                                    as_bytes(wrap_associated_data(WrapPurpose::Password, user_id)));
  if (!plaintext) {
    return std::unexpected(plaintext.error() == CryptoError::Invalid ? UnlockError::WrongPassword
                                                                     : UnlockError::Unsupported);
  }
  return key_from_plaintext(*plaintext);
}

UnlockKeyResult unlock_with_recovery_key(std::string_view recovery_text, const WrappedVaultKeys& keys,
                                         const Uuid& user_id) {
  auto decoded = base32_decode(recovery_text);
  // Anything that does not decode to exactly 32 bytes is Unsupported, not WrongRecoveryKey: for
  // example, 51 symbols give 255 bits, which is 31 bytes.
  if (!decoded || decoded->size() != Key32::size()) {
    // The decoded bytes are wiped even when their length is wrong, before the vector is released.
    if (decoded) wipe_elements(*decoded);
    return std::unexpected(UnlockError::Unsupported);
  }
  const Key32 recovery_key(std::span<const std::uint8_t, 32>(decoded->data(), 32));
  // The decoded copy is wiped as soon as Key32 holds the bytes.
  wipe_elements(*decoded);
  auto plaintext = SealedBlob::open(keys.wrapped_by_recovery, recovery_key.span(),
                                    as_bytes(wrap_associated_data(WrapPurpose::Recovery, user_id)));
  if (!plaintext) {
    // Only Invalid means the key was wrong; a record of an unreadable kind stays Unsupported.
    return std::unexpected(plaintext.error() == CryptoError::Invalid ? UnlockError::WrongRecoveryKey
                                                                     : UnlockError::Unsupported);
  }
  return key_from_plaintext(*plaintext);
}

SecretText format_recovery_key(const Key32& recovery_key) {
  // 32 bytes encode to 52 characters, because 256 bits over 5-bit symbols rounds up to 52.
  std::string plain = base32_encode(recovery_key.span());  // reserved whole: never reallocated
  SecretBytes grouped;
  // Reserving 52 + 13 = 65 bytes covers the 64 needed (52 characters and 12 dashes), so push_back
  // never reallocates and never leaves an unwiped copy behind.
  grouped.reserve(plain.size() + plain.size() / 4);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A dash goes before every fourth character except the first, giving groups such as
    // "ABCD-EFGH-…".
    if (i > 0 && i % 4 == 0) grouped.push_back('-');
    grouped.push_back(static_cast<std::uint8_t>(plain[i]));
  }
  // The plain string is wiped before release; the result is copied from grouped, whose SecretBytes
  // buffer is zero-filled when released.
  wipe_string(plain);
  return SecretText(std::string_view(reinterpret_cast<const char*>(grouped.data()), grouped.size()));
}

NewRecoveryKey rewrap_with_new_recovery_key(const Key32& vault_key, const WrappedVaultKeys& current, const Uuid& user_id) {
  // The current record is copied, so the password wrap and KDF parameters carry over unchanged and
  // only the recovery wrap is replaced.
  NewRecoveryKey fresh{Key32(), current};
  fill_random(fresh.recovery_key.span());
  // The vault key is resealed under the new recovery key with a new random nonce, so the old
  // recovery key does not open the returned record.
  fresh.wrapped.wrapped_by_recovery = SealedBlob::seal(fresh.recovery_key.span(), vault_key.span(),
                                                       as_bytes(wrap_associated_data(WrapPurpose::Recovery, user_id)));
  return fresh;
}

// --- JSON forms -------------------------------------------------------------------------------

namespace {

// write_json emits the members in this table's order; the salt travels as Base64.
constexpr std::array<Field<KdfParams>, 4> kKdfParamsFields = {
    string_field<&KdfParams::alg>("alg"), base64_field<&KdfParams::salt>("salt"),
    i64_field<&KdfParams::opslimit>("opslimit"), i64_field<&KdfParams::memlimit>("memlimit")};

// Each member is a nested record object, written and read through its own type.
constexpr std::array<Field<WrappedVaultKeys>, 3> kWrappedVaultKeysFields = {
    record_field<&WrappedVaultKeys::wrapped_by_password>("wrapped_by_password"),
    record_field<&WrappedVaultKeys::password_kdf>("password_kdf"),
    record_field<&WrappedVaultKeys::wrapped_by_recovery>("wrapped_by_recovery")};

}  // namespace

std::expected<KdfParams, JsonError> KdfParams::read_json_value(const Json& value) {
  return read_table<KdfParams>(value, type_label, kKdfParamsFields);
}

std::expected<KdfParams, JsonError> KdfParams::read_json_text(std::string_view text) {
  // KdfParams has no quick reader, so text always goes through the generic strict reader.
  return read_json_text_as<KdfParams>(text);
}

std::expected<KdfParams, JsonError> KdfParams::read_json_bytes(std::span<const std::uint8_t> bytes) {
  return read_json_bytes_as<KdfParams>(bytes);
}

void KdfParams::write_json(const KdfParams& params, std::string& out) {
  write_compact_object<kKdfParamsFields>(out, params);
}

Json KdfParams::to_json_value(const KdfParams& params) {
  std::string text;
  write_json(params, text);
  return Json::parse(text);
}

std::expected<WrappedVaultKeys, JsonError> WrappedVaultKeys::read_json_value(const Json& value) {
  return read_table<WrappedVaultKeys>(value, type_label, kWrappedVaultKeysFields);
}

std::expected<WrappedVaultKeys, JsonError> WrappedVaultKeys::read_json_text(std::string_view text) {
  return read_json_text_as<WrappedVaultKeys>(text);
}

std::expected<WrappedVaultKeys, JsonError> WrappedVaultKeys::read_json_bytes(std::span<const std::uint8_t> bytes) {
  return read_json_bytes_as<WrappedVaultKeys>(bytes);
}

void WrappedVaultKeys::write_json(const WrappedVaultKeys& keys, std::string& out) {
  write_compact_object<kWrappedVaultKeysFields>(out, keys);
}

}  // namespace vestrel
