#pragma once
// Where the per-user device key lives: the 32-byte key that protects the user's data on this
// computer (the session file). A store makes the key on first use and gives the same key after.
#include <optional>

#include "core/crypto/secret_bytes.hpp"

namespace vestrel {

class DeviceKeyStore {
 public:
  virtual ~DeviceKeyStore() = default;
  // The key, made and kept on first use; none when the store cannot give one without asking
  // the user anything.
  virtual std::optional<Key32> device_key() = 0;
};

}  // namespace vestrel
