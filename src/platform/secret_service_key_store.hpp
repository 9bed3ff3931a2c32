#pragma once
// The device key in the desktop's Secret Service (GNOME Keyring, KWallet), reached
// through libsecret. This store never causes a prompt.
#include "platform/device_key_store.hpp"

namespace vestrel {

class SecretServiceKeyStore final : public DeviceKeyStore {
 public:
  // Found: an unlocked item holds the key. Locked: the items are locked, or there is none and the
  // default collection is locked (or the service answers with errors): a key may exist that
  // cannot be read now. Missing: no item, and the default collection is there and unlocked.
  // Unavailable: no Secret Service answers on the session bus, or it has no default collection.
  KeyLookup find_key() override;
  // Makes the key and stores it in the default collection, only when that exists and is unlocked.
  std::optional<Key32> create_key() override;
};

}  // namespace vestrel
