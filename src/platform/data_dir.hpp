#pragma once
// The data folder, which holds "instance.lock" (with its flock file and "instance.sock"),
// "settings.json", "session.bin" and "vault.json".
#include <expected>
#include <filesystem>
#include <system_error>

namespace vestrel {

// VESTREL_DATA_DIR as given (nothing appended), else $XDG_DATA_HOME/Vestrel, else
// ~/.local/share/Vestrel, else ./Vestrel. Each call repeats the lookup and creates the folder
// (missing parents included, new ones 0700). A folder that cannot be created, or an existing one
// that is a symbolic link, belongs to another user, or is open to writes by others and cannot be
// closed, or holds what another user owns beside the program's files of the moment, is refused
// with an explanation on stderr (see check_private_folder); any other folder of the user's that
// others could write into is tightened to 0700 and used.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> data_dir();

}  // namespace vestrel
