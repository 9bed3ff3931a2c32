#pragma once
// The data folder, which holds "instance.lock", "settings.json", "session.bin" and "vault.json".
#include <filesystem>

namespace vestrel {

// VESTREL_DATA_DIR as given (nothing appended), else $XDG_DATA_HOME/Vestrel, else
// ~/.local/share/Vestrel, else ./Vestrel. Each call repeats the lookup and creates the folder
// (missing parents included, new ones 0700); a failure to create it is left to the first file
// operation there to report.
std::filesystem::path data_dir();

}  // namespace vestrel
