#pragma once
// "settings.json": the user's preferences, read once at start and written whole by the settings
// page. The reader never reports anything: a missing file, unreadable bytes or any refused value
// gives the whole default record, and the file is not rewritten.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "app/theme_choice.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {

inline constexpr std::string_view kSettingsFileName = "settings.json";
// Far above the five members' text; a larger file is not read and gives the defaults.
inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;

std::string_view theme_choice_name(ThemeChoice theme);

namespace theme_choice {
inline constexpr std::string_view variant_label = "variant identifier";
// A string "System", "Light" or "Dark", or an object whose only key is one of them with null.
[[nodiscard]] std::expected<ThemeChoice, JsonError> read_json(const Json& value);
JsonError unknown_variant_error(std::string_view given);
}  // namespace theme_choice

struct Settings {
  ThemeChoice theme = ThemeChoice::System;
  std::uint32_t auto_lock_minutes = 15;  // 0 turns the idle lock off
  bool close_to_tray = true;
  bool auto_update = true;
  bool tray_hint_shown = false;  // kept and written back; nothing reads it

  static constexpr std::string_view type_label = "struct Settings";

  // An object (keys matched exactly, unknown ones skipped, none repeated) or an array of up to
  // five values in field order; a missing key or trailing value takes its default.
  [[nodiscard]] static std::expected<Settings, JsonError> read_json_value(const Json& value);

  bool operator==(const Settings&) const = default;
};

// The start-up reader: the record in `bytes`, or the defaults on any error.
Settings read_settings_bytes(std::span<const std::uint8_t> bytes);
// "settings.json" in `data_folder`, or the defaults when it is missing, unreadable, not a regular
// file (a symbolic link, a FIFO or a device at the name is not opened through), over
// kSettingsFileLimit bytes or refused.
Settings load_settings_file(const std::filesystem::path& data_folder);

// The file's exact text: "{", one member per line indented by two spaces in field order, "}" with
// no line break after it.
std::string settings_file_text(const Settings& settings);
// Writes the whole record to "settings.json" in `data_folder` with write_file_atomic; on a failure
// the file keeps its last complete text and the caller is told (the record in memory stays in
// force either way).
[[nodiscard]] std::expected<void, std::error_code> write_settings_file(const Settings& settings,
                                                                     const std::filesystem::path& data_folder);
// The same in the program's data folder (the data folder's own error when there is none).
[[nodiscard]] std::expected<void, std::error_code> write_settings_file(const Settings& settings);

}  // namespace vestrel
