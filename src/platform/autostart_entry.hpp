#pragma once
// Starting with the desktop session: an XDG autostart entry,
// ${XDG_CONFIG_HOME:-~/.config}/autostart/vestrel.desktop, whose Exec line runs this program
// with "--hidden". The option is on exactly while that file exists as a regular file; it lives
// nowhere else (not in "settings.json").
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/posix_file.hpp"

namespace vestrel {

inline constexpr std::string_view kAutostartEntryName = "vestrel.desktop";

enum class AutostartTextError {
  // A control character or bytes that are not UTF-8 in the program path: the entry would not
  // name the program (a line break would even end the Exec line early).
  UnsafeProgramPath,
  // The program's own path could not be read: an entry would start nothing.
  UnknownProgramPath,
};

// The entry's whole text for `program_path` (the path's bytes as the system gives them). The path
// is always quoted; inside the quotes '"', '`', '$' and '\' get a backslash, '%' is doubled, and
// every backslash is then doubled once more for the entry's string escapes. An empty path is
// refused.
[[nodiscard]] std::expected<std::string, AutostartTextError> autostart_entry_text(std::string_view program_path);

// The entry's file for the current user; none when neither XDG_CONFIG_HOME (absolute) nor a
// home folder is known.
[[nodiscard]] std::optional<std::filesystem::path> autostart_entry_path();

// The running program's own file (/proc/self/exe), as bytes; empty when it cannot be read.
[[nodiscard]] std::string own_program_path();

// The option as the settings page sees it: where the entry lives and which program it starts.
struct StartWithSession {
  std::optional<std::filesystem::path> entry;  // none: reads off, cannot be turned on or off
  std::string program;

  // The current user's entry and this program.
  static StartWithSession for_this_user();

  // Whether the entry exists as a regular file (a failed check reads as off).
  [[nodiscard]] bool enabled() const;
  // On: writes the entry through a fresh tmp file of its own (write_file_through_fresh_tmp, or
  // `write` when given), creating the autostart folder; off: removes it, an absent entry counting
  // as success. Any failure, and a program path the entry cannot hold (an unknown one included),
  // is an error.
  [[nodiscard]] std::expected<void, std::error_code> set(bool on, const WholeFileWriter& write = {}) const;
};

}  // namespace vestrel
