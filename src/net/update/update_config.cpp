/*
 * Supplies the built-in update settings and the default folder that the installer is written to.
 */
#include "net/update/update_config.hpp"

#include "platform/user_folders.hpp"

namespace vestrel {

UpdateConfig builtin_update_config() {
  // installer_folder is left unset here, so the folder comes from default_installer_folder().
  return UpdateConfig{
      .download_base = std::string(kUpdateDownloadBase),
      .public_key_base64 = std::string(kUpdatePublicKey),
      .installer_folder = std::nullopt,
  };
}

std::optional<std::filesystem::path> default_installer_folder() {
  auto cache = xdg_base_dir("XDG_CACHE_HOME", ".cache");
  // No cache base, meaning no home folder, gives no folder.
  if (!cache) return std::nullopt;
  return *cache / "Vestrel" / "update";
}

}  // namespace vestrel
