#pragma once
// The device key in a file of its own, readable only by the user: the store used when no
// Secret Service answers.
#include <filesystem>

#include "platform/device_key_store.hpp"

namespace vestrel {

class FileDeviceKeyStore final : public DeviceKeyStore {
 public:
  explicit FileDeviceKeyStore(std::filesystem::path file) : file_(std::move(file)) {}

  // $XDG_CONFIG_HOME/Vestrel/device.key (else ~/.config/Vestrel/device.key); none without a
  // home folder.
  static std::optional<std::filesystem::path> default_path();

  // Reads the key file, or makes it (folder 0700, file 0600). None when the path holds a
  // symbolic link, something other than a regular file of exactly 32 bytes, or cannot be read
  // or written: a key that does not look right is never used, and never silently replaced.
  std::optional<Key32> device_key() override;

 private:
  std::filesystem::path file_;
};

}  // namespace vestrel
