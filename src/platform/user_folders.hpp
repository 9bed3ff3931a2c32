#pragma once
// The user's folders as Linux desktops name them (XDG base directories).
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/private_folder.hpp"

namespace vestrel {

// $HOME, else the home folder of the user's password entry; none when neither names one.
std::optional<std::filesystem::path> home_dir();

// The folder an XDG variable names ("XDG_DATA_HOME", "XDG_CONFIG_HOME"), else the home folder
// joined with `home_relative`. The base-directory rules ignore a variable that is empty or holds
// a relative path.
std::optional<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view home_relative);

// Creates the folder and every missing parent, each new one with mode 0700 (only the user may
// look inside). Folders that already exist keep their mode.
std::error_code create_private_folders(const std::filesystem::path& folder);

// Whether an existing folder may hold the user's private files: a folder itself (not a symbolic
// link to one), owned by the user, and closed to writes by group and others. A folder the user
// owns that group or others may write into is tightened to 0700 and used, and what other users
// own in it at the folder's runtime names (is_runtime_name) is then removed. When another user
// owns anything else in it, or a folder at a runtime name that is not empty, nothing is changed,
// its mode included, and the folder is refused (EPERM); so is it, with its old mode back, when
// an entry of theirs cannot be removed. A folder that was closed already is held to the same
// rules for the entries of other users than root (root's stay, and the folder is used). Every
// refusal, and a tightening, is explained on stderr. ELOOP for a symbolic link, ENOTDIR for
// something else, EPERM for another user's folder, and the error of a foreign entry that could
// not be examined or removed.
std::error_code check_private_folder(const std::filesystem::path& folder, PrivateFolder kind);

// create_private_folders, then check_private_folder (a failure to create is explained too).
std::error_code make_private_folder(const std::filesystem::path& folder, PrivateFolder kind);

}  // namespace vestrel
