#pragma once
// Protection of small secrets for the current user on this computer (the session file): bytes
// in, bytes or nothing out, never a prompt. What one user protects on one computer opens to
// nothing for another user, on another computer, or under other entropy.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/secret_bytes.hpp"

namespace vestrel {

struct UnprotectedBytes {
  SecretBytes plaintext;
  // Opened under a key other than the one protect() uses now (a key file's, made while the
  // keyring was away, now that the keyring's key can be read): protecting the plaintext again
  // moves it under the preferred key.
  bool protect_again = false;
};

class UserDataProtection {
 public:
  virtual ~UserDataProtection() = default;
  // `entropy` is the caller's fixed text, required again to unprotect.
  virtual std::optional<std::vector<std::uint8_t>> protect(std::span<const std::uint8_t> plaintext,
                                                           std::string_view entropy) const = 0;
  virtual std::optional<UnprotectedBytes> unprotect(std::span<const std::uint8_t> protected_bytes,
                                               std::string_view entropy) const = 0;
};

// The desktop's protection: device keys from the Secret Service and from the key file under the
// user's configuration folder, chosen by DeviceKeyChoice; bound to /etc/machine-id and the user id.
std::shared_ptr<const UserDataProtection> desktop_user_data_protection();

}  // namespace vestrel
