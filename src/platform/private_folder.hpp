#pragma once
// The program's own folders for the user's private files, and the names in each at which it
// keeps only files of the moment: locks, its socket and the temporary files of its writers.
#include <string_view>

namespace vestrel {

enum class PrivateFolder {
  Data,    // the session, the vault, the settings and the instance files
  Key,     // the device key
  Update,  // the downloaded installers
};

// How the messages name the folder: "pasta de dados", "pasta da chave", "pasta de atualizações".
std::string_view folder_label(PrivateFolder folder);

// Whether the program writes `name` in that folder only for the moment, so that another user's
// entry at that name (a lock file they hold, a socket, a half-written temporary file) may be
// removed without losing anything. The program's data files (the vault, the session, the
// settings, the device key, the installers) and every other name are not.
bool is_runtime_name(PrivateFolder folder, std::string_view name);

}  // namespace vestrel
