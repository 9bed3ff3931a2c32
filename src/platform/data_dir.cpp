/*
 * Finds the data folder and makes sure it is private before handing it out.
 */
#include "platform/data_dir.hpp"

#include <cstdlib>

#include "platform/user_folders.hpp"

namespace vestrel {
namespace {

std::filesystem::path locate_data_dir() {
  // An empty VESTREL_DATA_DIR counts as unset.
  if (const char* given = std::getenv("VESTREL_DATA_DIR"); given != nullptr && *given != '\0') {
    return std::filesystem::path(given);
  }
  if (auto base = xdg_base_dir("XDG_DATA_HOME", ".local/share")) return *base / "Vestrel";
  // The last fallback is relative to the current working directory.
  return std::filesystem::path(".") / "Vestrel";
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> data_dir() {
  std::filesystem::path folder = locate_data_dir();
  if (const std::error_code refused = make_private_folder(folder, PrivateFolder::Data)) return std::unexpected(refused);
  return folder;
}

}  // namespace vestrel
