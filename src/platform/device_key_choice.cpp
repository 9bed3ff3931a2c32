/*
 * Both stores are looked up afresh on every call, so a keyring unlocked meanwhile is seen at once.
 * look_up turns a null store into Unavailable and a Found result with no key into Locked. That
 * lets opening_keys and protecting_key dereference the key of any Found result.
 */
#include "platform/device_key_choice.hpp"

namespace vestrel {
namespace {

KeyLookup look_up(const std::shared_ptr<DeviceKeyStore>& store) {
  if (!store) return KeyLookup{KeyState::Unavailable, std::nullopt};
  KeyLookup found = store->find_key();
  if (found.state == KeyState::Found && !found.key) found.state = KeyState::Locked;  // a store that broke its word
  return found;
}

}  // namespace

DeviceKeyChoice::DeviceKeyChoice(std::shared_ptr<DeviceKeyStore> keyring, std::shared_ptr<DeviceKeyStore> file)
    : keyring_(std::move(keyring)), file_(std::move(file)) {}

KeyLookup DeviceKeyChoice::look_up_keyring() const { return look_up(keyring_); }
KeyLookup DeviceKeyChoice::look_up_file() const { return look_up(file_); }

std::vector<Key32> DeviceKeyChoice::opening_keys() const {
  std::vector<Key32> keys;
  const KeyLookup keyring = look_up_keyring();
  if (keyring.state == KeyState::Found) keys.push_back(*keyring.key);
  const KeyLookup file = look_up_file();
  if (file.state == KeyState::Found) keys.push_back(*file.key);
  return keys;
}

std::optional<Key32> DeviceKeyChoice::protecting_key() const {
  KeyLookup keyring = look_up_keyring();
  if (keyring.state == KeyState::Found) return std::move(keyring.key);
  KeyLookup file = look_up_file();
  if (file.state == KeyState::Found) return std::move(file.key);
  switch (keyring.state) {
    // keyring_ is not null here, because a null store gives Unavailable.
    case KeyState::Missing: return keyring_->create_key();
    // A locked keyring stops key creation everywhere, even when the file store is Missing.
    case KeyState::Locked: return std::nullopt;
    case KeyState::Found:
    case KeyState::Unavailable: break;
  }
  // Reached only when the keyring is Unavailable; file_ is not null because Missing comes only
  // from a real store.
  if (file.state == KeyState::Missing) return file_->create_key();
  return std::nullopt;
}

}  // namespace vestrel
