#pragma once
// Entries that another user put into a folder of this user's while it was open to them.
#include <sys/types.h>

#include <filesystem>
#include <system_error>

namespace vestrel {

// Removes every entry directly inside the folder open at `folder_fd` (named `folder` in the
// messages) that belongs to a user other than `owner`: files, links, sockets, FIFOs, and folders
// when they are empty. A link is removed, never followed. Each removal is said on stderr, and so is
// each entry that cannot be removed (a folder with something in it): the first one's error is
// returned, and the folder is then not to be used.
std::error_code remove_foreign_entries(int folder_fd, const std::filesystem::path& folder, uid_t owner);

}  // namespace vestrel
