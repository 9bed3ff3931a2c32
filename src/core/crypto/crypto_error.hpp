#pragma once

namespace vestrel {

// Why a sealed record did not open or a password key was not derived.
enum class [[nodiscard]] CryptoError {
  Invalid,      // authentication failed (wrong key or associated data, altered record, short ct)
  Unsupported,  // a record or parameter set of a kind this version does not read
  Kdf,          // the password key derivation itself failed
};

}  // namespace vestrel
