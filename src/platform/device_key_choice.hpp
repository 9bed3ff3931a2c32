#pragma once
// Which device key opens and protects the user's data when the key may live in two stores: the
// desktop's keyring (Secret Service), preferred, and a key file. A keyring can be absent, or
// present but locked (before the user's login unlocks it, say): the data must still open with
// whichever key exists, and a second key must never appear while one exists, or data protected
// under one key stops opening whenever the other is the one at hand.
#include <memory>
#include <optional>
#include <vector>

#include "platform/device_key_store.hpp"

namespace vestrel {

class DeviceKeyChoice {
 public:
  // Either store may be null (no keyring on this platform, no place for a key file).
  DeviceKeyChoice(std::shared_ptr<DeviceKeyStore> keyring, std::shared_ptr<DeviceKeyStore> file);

  // Every key that exists and can be read now, the keyring's first; never makes one. When the
  // list is not empty, its first key is the one protecting_key() gives.
  std::vector<Key32> opening_keys() const;

  // The key to protect data with: the keyring's when it can be read, else the key file's when one
  // exists. Without either a key is made: in the keyring when it is there and unlocked, in a file
  // only when there is no keyring at all. None while the keyring is locked and no key file exists
  // (a file key made then would split the user's data between two keys).
  std::optional<Key32> protecting_key() const;

 private:
  KeyLookup look_up_keyring() const;
  KeyLookup look_up_file() const;

  std::shared_ptr<DeviceKeyStore> keyring_;
  std::shared_ptr<DeviceKeyStore> file_;
};

}  // namespace vestrel
