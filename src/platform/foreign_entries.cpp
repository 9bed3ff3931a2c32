/*
 * Finds entries in a folder that belong to users other than its owner, decides which of them may
 * be removed, and reports or removes them. find_foreign_entries builds the ForeignEntry list.
 * any_kept and report_kept_entries deal with the entries that must stay, and
 * remove_foreign_entries deletes the rest. Every step works relative to the descriptor of the
 * already open folder, so paths appear only in messages.
 */
#include "platform/foreign_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "base/shown_text.hpp"
#include "platform/posix_file.hpp"
#include "platform/user_names.hpp"

namespace vestrel {
namespace {

struct CloseListing {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

// The names in the folder open at `folder_fd`.
std::expected<std::vector<std::string>, std::error_code> names_in(int folder_fd) {
  // A second descriptor for the same folder is opened because fdopendir takes ownership of it and
  // closedir closes it; the caller's folder_fd stays open.
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return std::unexpected(last_system_error());
  // From here the listing owns the descriptor; without a listing it is closed on the way out.
  const std::unique_ptr<DIR, CloseListing> listing(::fdopendir(listing_fd));
  if (!listing) {
    // The error is taken before the UniqueFd closes the descriptor, since that close could change
    // errno.
    const std::error_code error = last_system_error();
    const UniqueFd unused(listing_fd);
    return std::unexpected(error);
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    // "." and ".." name the folder itself and its parent, so they are skipped.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

// A folder that can be looked into and holds nothing: only such a folder can be removed.
bool is_empty_folder(int folder_fd, const std::string& name) {
  // O_NOFOLLOW makes a symbolic link at the name fail to open, so a link never counts as an empty
  // folder; a folder that cannot be listed does not count either.
  const UniqueFd inner(::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner.valid()) return false;
  const auto names = names_in(inner.get());
  return names && names->empty();
}

}  // namespace

std::expected<std::vector<ForeignEntry>, ListingFailure> find_foreign_entries(int folder_fd, uid_t user,
                                                                              PrivateFolder kind,
                                                                              ForeignOwners owners) {
  auto names = names_in(folder_fd);
  if (!names) return std::unexpected(ListingFailure{names.error(), {}});
  // readdir gives no particular order; sorting gives the results, and so the messages, name order.
  std::ranges::sort(*names);
  std::vector<ForeignEntry> found;
  for (std::string& name : *names) {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW examines a link itself, so the link's own owner is what counts.
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry gone since the listing is nobody's; one that cannot be examined (another
      // user's mount answering EACCES, say) may be anyone's.
      const std::error_code error = last_system_error();
      if (error == std::errc::no_such_file_or_directory) continue;
      return std::unexpected(ListingFailure{error, std::move(name)});
    }
    if (st.st_uid == user || (owners == ForeignOwners::OthersButRoot && st.st_uid == 0)) continue;
    const bool is_folder = S_ISDIR(st.st_mode);
    const bool at_runtime_name = is_runtime_name(kind, name);
    // Example in the data folder: another user's regular file "instance.lock" is removable. Their
    // non-empty folder at that name is kept, and so is any entry named "notes.txt".
    const bool removable = at_runtime_name && (!is_folder || is_empty_folder(folder_fd, name));
    found.push_back(ForeignEntry{.name = std::move(name),
                                 .owner = st.st_uid,
                                 .is_folder = is_folder,
                                 .at_runtime_name = at_runtime_name,
                                 .removable = removable});
  }
  return found;
}

bool any_kept(const std::vector<ForeignEntry>& entries) {
  return std::ranges::any_of(entries, [](const ForeignEntry& entry) { return !entry.removable; });
}

void report_kept_entries(const std::filesystem::path& folder, const std::vector<ForeignEntry>& entries) {
  for (const ForeignEntry& entry : entries) {
    if (entry.removable) continue;
    // Only a folder at a runtime name could have gone, had it been empty.
    std::fprintf(stderr, "Vestrel: %s pertence a outro usuário (%s)%s; fica como está, e a pasta não é usada.\n",
                 shown_text((folder / entry.name).native()).c_str(), owner_text(entry.owner).c_str(),
                 entry.at_runtime_name ? " e é uma pasta que não está vazia ou não pode ser lida" : "");
  }
}

std::error_code remove_foreign_entries(int folder_fd, const std::filesystem::path& folder,
                                       const std::vector<ForeignEntry>& entries) {
  std::error_code first_failure;
  for (const ForeignEntry& entry : entries) {
    if (!entry.removable) continue;
    const auto path = folder / entry.name;
    // AT_REMOVEDIR removes only an empty folder, so a folder filled since the listing fails here
    // and is reported.
    if (::unlinkat(folder_fd, entry.name.c_str(), entry.is_folder ? AT_REMOVEDIR : 0) != 0) {
      const std::error_code error = last_system_error();
      if (error == std::errc::no_such_file_or_directory) continue;  // another start removed it first
      std::fprintf(stderr,
                   "Vestrel: %s pertence a outro usuário (%s) e não pôde ser removido (%s); a pasta não é usada.\n",
                   shown_text(path.native()).c_str(), owner_text(entry.owner).c_str(), error.message().c_str());
      // The loop goes on after a failure so every removable entry is tried and reported; only the
      // first error is kept for the caller.
      if (!first_failure) first_failure = error;
      continue;
    }
    std::fprintf(stderr,
                 "Vestrel: %s pertencia a outro usuário (%s); era um item temporário do Vestrel e foi removido.\n",
                 shown_text(path.native()).c_str(), owner_text(entry.owner).c_str());
  }
  return first_failure;
}

}  // namespace vestrel
