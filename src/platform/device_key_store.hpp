#pragma once
// Where a per-user device key lives: the 32-byte key that protects the user's data on this
// computer (the session file). A store looks its key up without making one, and makes one only
// when asked; which store is asked for what is DeviceKeyChoice's decision.
#include <cstdint>
#include <optional>

#include "base/secret_bytes.hpp"

namespace vestrel {

enum class KeyState : std::uint8_t {
  Found,        // the key, read without asking the user anything
  Missing,      // the store works and holds no key; create_key may make one there
  Locked,       // the store is there, but its key (or the place for a new one) cannot be read or
                // written now without the user: a key may exist in it
  Unavailable,  // no such store on this computer (no Secret Service on the bus, no home folder),
                // or one that must not be used (a refused key folder)
};

struct KeyLookup {
  KeyState state = KeyState::Unavailable;
  std::optional<Key32> key;  // present exactly when state is Found
};

class DeviceKeyStore {
 public:
  virtual ~DeviceKeyStore() = default;
  // The key kept here, or why there is none. Never makes a key and never asks the user.
  virtual KeyLookup find_key() = 0;
  // Makes a new key and keeps it; none when it cannot without asking the user. When another
  // process made one meanwhile, gives that one.
  virtual std::optional<Key32> create_key() = 0;
};

}  // namespace vestrel
