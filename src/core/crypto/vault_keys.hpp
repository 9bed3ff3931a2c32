#pragma once
// The vault key hierarchy: a random 32-byte vault key, kept only wrapped under the Argon2id key
// of the master password and under the random recovery key.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/crypto/crypto_error.hpp"
#include "core/crypto/sealed_blob.hpp"
#include "base/secret_bytes.hpp"
#include "base/secret_text.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

// Names the key-wrapping scheme and its version in the associated data of both wraps. Every
// wrapped vault key depends on it: it must never change.
inline constexpr std::string_view kKeyWrapLabel = "vestrel-kw-v1";
static_assert(kKeyWrapLabel.size() == 13);

inline constexpr std::string_view kArgon2idAlg = "argon2id13";
inline constexpr std::int64_t kCreateOpsLimit = 3;
inline constexpr std::int64_t kCreateMemLimit = 67'108'864;

struct KdfParams {
  std::string alg;
  std::vector<std::uint8_t> salt;
  std::int64_t opslimit = 0;
  std::int64_t memlimit = 0;

  static constexpr std::string_view type_label = "struct KdfParams";
  [[nodiscard]] static std::expected<KdfParams, JsonError> read_json_value(const Json& value);
  [[nodiscard]] static std::expected<KdfParams, JsonError> read_json_text(std::string_view text);
  [[nodiscard]] static std::expected<KdfParams, JsonError> read_json_bytes(std::span<const std::uint8_t> bytes);
  // Compact form: "alg", "salt", "opslimit", "memlimit" in this order.
  static void write_json(const KdfParams& params, std::string& out);
  // Object value (members in key order: alg, memlimit, opslimit, salt).
  static Json to_json_value(const KdfParams& params);

  bool operator==(const KdfParams&) const = default;
};

struct WrappedVaultKeys {
  SealedBlob wrapped_by_password;
  KdfParams password_kdf;
  SealedBlob wrapped_by_recovery;

  static constexpr std::string_view type_label = "struct WrappedVaultKeys";
  [[nodiscard]] static std::expected<WrappedVaultKeys, JsonError> read_json_value(const Json& value);
  [[nodiscard]] static std::expected<WrappedVaultKeys, JsonError> read_json_text(std::string_view text);
  [[nodiscard]] static std::expected<WrappedVaultKeys, JsonError> read_json_bytes(std::span<const std::uint8_t> bytes);
  static void write_json(const WrappedVaultKeys& keys, std::string& out);

  // True when any field of the two records differs.
  static bool differs(const WrappedVaultKeys& a, const WrappedVaultKeys& b) { return !(a == b); }
  bool operator==(const WrappedVaultKeys&) const = default;
};

enum class WrapPurpose { Password, Recovery };

// "<label>|password|<user id>" or "<label>|recovery|<user id>": 59 ASCII bytes.
std::string wrap_associated_data(WrapPurpose purpose, const Uuid& user_id);

// Checks the parameters before any work, normalises the password to NFC and runs Argon2id.
[[nodiscard]] std::expected<Key32, CryptoError> derive_password_key(std::string_view master_password, const KdfParams& params);

// The keys of a new vault. The two keys wipe themselves when the record is released.
struct CreatedKeys {
  Key32 vault_key;
  Key32 recovery_key;
  WrappedVaultKeys wrapped;
};

// The keys of an unfinished vault creation, kept until the upload is settled.
struct KeyMaterial {
  SecretText master_password;
  Uuid user_id;
  Key32 vault_key;
  Key32 recovery_key;
  WrappedVaultKeys wrapped;
};

enum class UnlockError { WrongPassword, WrongRecoveryKey, Unsupported };

// The vault key (wiped when the result is released) or why it was not unwrapped.
using UnlockKeyResult = std::expected<Key32, UnlockError>;

enum class UnlockMethod : std::uint8_t { MasterPassword = 0, RecoveryKey = 1 };

// Blocking: runs Argon2id at the creation parameters.
[[nodiscard]] std::expected<CreatedKeys, CryptoError> create_vault_keys_task(const SecretText& master_password, Uuid user_id);
// Blocking: runs Argon2id at the stored parameters.
[[nodiscard]] UnlockKeyResult unlock_with_password_task(const SecretText& master_password, WrappedVaultKeys keys, Uuid user_id);
// No derivation: the recovery key text is Base32 of the 32 key bytes (groups, case and
// separators do not matter).
[[nodiscard]] UnlockKeyResult unlock_with_recovery_key(std::string_view recovery_text, const WrappedVaultKeys& keys,
                                         const Uuid& user_id);

// The recovery key as shown: 52 Base32 characters in groups of four joined by "-". It is the
// recovery key itself, so it is kept in guarded, zero-filling memory.
SecretText format_recovery_key(const Key32& recovery_key);

// A new recovery key wrapping the same vault key; the password wrap and parameters stay.
struct NewRecoveryKey {
  Key32 recovery_key;
  WrappedVaultKeys wrapped;
};
NewRecoveryKey rewrap_with_new_recovery_key(const Key32& vault_key, const WrappedVaultKeys& current, const Uuid& user_id);

}  // namespace vestrel
