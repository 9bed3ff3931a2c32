#pragma once
// The device key in a file of its own, readable only by the user: the store used when the
// desktop has no Secret Service. It protects the session file against a copy of the data folder
// alone, not against a copy of the whole home folder (the key travels with it).
#include <filesystem>

#include "platform/device_key_store.hpp"

namespace vestrel {

class FileDeviceKeyStore final : public DeviceKeyStore {
 public:
  explicit FileDeviceKeyStore(std::filesystem::path file) : file_(std::move(file)) {}

  // $XDG_CONFIG_HOME/Vestrel/device.key (else ~/.config/Vestrel/device.key); none without a
  // home folder.
  static std::optional<std::filesystem::path> default_path();

  // Missing when there is no file (nor, perhaps, its folder); nothing is made. Unavailable when the key folder is
  // refused (a symbolic link, another user's, open to others and not the user's to tighten) or
  // the file is: a symbolic link, not a regular file of exactly 32 bytes, another user's, or
  // open to group or others. A key that does not look right is never used, and never silently
  // replaced; refusals are explained on stderr.
  KeyLookup find_key() override;
  // Makes the folder (0700) and the file (0600) whole under a fresh name, then links it into
  // place, so the name never shows a half-written key and a key another process made meanwhile
  // is kept (and given).
  std::optional<Key32> create_key() override;

 private:
  std::filesystem::path file_;
};

}  // namespace vestrel
