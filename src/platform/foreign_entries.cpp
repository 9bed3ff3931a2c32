#include "platform/foreign_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_file.hpp"

namespace vestrel {
namespace {

struct CloseListing {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// The names in the folder, read before anything is removed from it.
std::expected<std::vector<std::string>, std::error_code> names_in(int folder_fd) {
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return std::unexpected(last_system_error());
  // From here the listing owns the descriptor; without a listing it is closed on the way out.
  const std::unique_ptr<DIR, CloseListing> listing(::fdopendir(listing_fd));
  if (!listing) {
    const std::error_code error = last_system_error();
    const UniqueFd unused(listing_fd);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

}  // namespace

std::error_code remove_foreign_entries(int folder_fd, const std::filesystem::path& folder, uid_t owner) {
  auto names = names_in(folder_fd);
  if (!names) return names.error();
  std::error_code first_failure;
  for (const std::string& name : *names) {
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid == owner) continue;
    const auto path = folder / name;
    if (::unlinkat(folder_fd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
      const std::error_code error = last_system_error();
      std::fprintf(stderr,
                   "Vestrel: %s pertence a outro usuário (uid %u) e não pôde ser removido (%s); a pasta não é "
                   "usada.\n",
                   path.c_str(), static_cast<unsigned>(st.st_uid), error.message().c_str());
      if (!first_failure) first_failure = error;
      continue;
    }
    std::fprintf(stderr, "Vestrel: %s pertencia a outro usuário (uid %u), que podia gravar na pasta; foi removido.\n",
                 path.c_str(), static_cast<unsigned>(st.st_uid));
  }
  return first_failure;
}

}  // namespace vestrel
