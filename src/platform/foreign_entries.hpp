#pragma once
// Entries that another user put into a folder of this user's while it was open to them.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/private_folder.hpp"

namespace vestrel {

struct ForeignEntry {
  std::string name;
  uid_t owner = 0;
  bool is_folder = false;
  bool at_runtime_name = false;  // is_runtime_name
  // At a runtime name, and not a folder with something in it (or one that cannot be looked into).
  bool removable = false;
};

// Why the entries of a folder could not all be looked at.
struct ListingFailure {
  std::error_code error;
  std::string entry;  // the entry that could not be examined; empty when the folder could not be listed
};

// Whose entries count as foreign.
enum class ForeignOwners {
  AllOthers,      // every user but the folder's
  OthersButRoot,  // ... and not root either
};

// The entries directly inside the folder open at `folder_fd` that belong to the `owners` other
// than `user`, in name order. An entry that cannot be examined (other than one gone since the
// listing) fails the whole look. Looks, changes nothing.
std::expected<std::vector<ForeignEntry>, ListingFailure> find_foreign_entries(int folder_fd, uid_t user,
                                                                              PrivateFolder kind, ForeignOwners owners);

// Whether any of the entries is not removable.
bool any_kept(const std::vector<ForeignEntry>& entries);

// Says on stderr each entry that is not removable: its path and whose it is, and that it stays.
void report_kept_entries(const std::filesystem::path& folder, const std::vector<ForeignEntry>& entries);

// Removes the removable entries from the folder open at `folder_fd` (named `folder` in the
// messages): a link itself, never where it points; a folder only while it is empty. Each
// removal is said on stderr, and so is each entry that cannot be removed: the first one's error
// is returned, and the folder is then not to be used.
std::error_code remove_foreign_entries(int folder_fd, const std::filesystem::path& folder,
                                       const std::vector<ForeignEntry>& entries);

}  // namespace vestrel
