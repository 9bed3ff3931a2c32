#pragma once
// A device key store in memory whose state a test sets: a keyring that is absent, locked or
// unlocked, a key file that exists or not. It counts the keys it was asked to make.
#include <sodium.h>

#include "platform/device_key_store.hpp"

namespace vestrel::test_support {

class FakeKeyStore final : public DeviceKeyStore {
 public:
  explicit FakeKeyStore(KeyState state) : state_(state) {}

  // Puts a key in the store (Found); `lock` then hides it (Locked) and `unlock` shows it again.
  void hold_random_key() {
    Key32 key;
    randombytes_buf(key.data(), key.size());
    key_ = key;
    state_ = KeyState::Found;
  }
  void set_state(KeyState state) { state_ = state; }
  const std::optional<Key32>& key() const { return key_; }
  int keys_made() const { return keys_made_; }

  KeyLookup find_key() override {
    if (state_ == KeyState::Found) return KeyLookup{state_, key_};
    return KeyLookup{state_, std::nullopt};
  }
  std::optional<Key32> create_key() override {
    if (state_ != KeyState::Missing) return std::nullopt;
    ++keys_made_;
    hold_random_key();
    return key_;
  }

 private:
  KeyState state_;
  std::optional<Key32> key_;
  int keys_made_ = 0;
};

}  // namespace vestrel::test_support
