#pragma once
// User data protection by XChaCha20-Poly1305 under the device key. The protected form is the
// 24-byte random nonce followed by the ciphertext and its 16-byte tag; the associated data binds
// the caller's entropy, the machine id and the user id, so bytes copied to another computer or
// user (or read with other entropy) fail authentication even under the same key.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/device_key_choice.hpp"
#include "platform/user_data_protection.hpp"

namespace vestrel {

class DeviceKeyProtection final : public UserDataProtection {
 public:
  DeviceKeyProtection(DeviceKeyChoice keys, std::string machine_id, std::uint32_t user_id);
  // With one store of keys only (a key file, say).
  DeviceKeyProtection(std::shared_ptr<DeviceKeyStore> keys, std::string machine_id, std::uint32_t user_id);

  std::optional<std::vector<std::uint8_t>> protect(std::span<const std::uint8_t> plaintext,
                                                   std::string_view entropy) const override;
  // Tries every key the user has, the one protect() uses first.
  std::optional<UnprotectedBytes> unprotect(std::span<const std::uint8_t> protected_bytes,
                                            std::string_view entropy) const override;

 private:
  std::string associated_data(std::string_view entropy) const;

  DeviceKeyChoice keys_;
  std::string machine_id_;
  std::uint32_t user_id_;
};

}  // namespace vestrel
