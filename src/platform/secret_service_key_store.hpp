#pragma once
// The device key in the desktop's Secret Service (GNOME Keyring, KWallet), reached
// through libsecret.
#include "platform/device_key_store.hpp"

namespace vestrel {

class SecretServiceKeyStore final : public DeviceKeyStore {
 public:
  // Looks the key up, or makes it and stores it in the default collection. None when no
  // Secret Service answers on the session bus, or when reading or storing would need the user
  // (a locked item or collection, no default collection yet): this store never causes a prompt.
  std::optional<Key32> device_key() override;
};

}  // namespace vestrel
