#include "platform/data_dir.hpp"

#include <cstdlib>

#include "platform/user_folders.hpp"

namespace vestrel {
namespace {

std::filesystem::path locate_data_dir() {
  if (const char* given = std::getenv("VESTREL_DATA_DIR"); given != nullptr && *given != '\0') {
    return std::filesystem::path(given);
  }
  if (auto base = xdg_base_dir("XDG_DATA_HOME", ".local/share")) return *base / "Vestrel";
  return std::filesystem::path(".") / "Vestrel";
}

}  // namespace

std::filesystem::path data_dir() {
  std::filesystem::path folder = locate_data_dir();
  (void)create_private_folders(folder);
  return folder;
}

}  // namespace vestrel
