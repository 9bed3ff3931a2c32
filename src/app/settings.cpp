/*
 * Reads and writes the Settings record as JSON through a table of five field descriptors, each
 * pairing a key and its absent-key rule with a reader and a writer. read_table and
 * write_table_object walk that table for parsing and for the file's text. Theme names map to
 * ThemeChoice by their position in kThemeNames. Loading falls back to default Settings on any read
 * or parse failure, and writing goes through write_file_atomic in the data folder.
 */
#include "app/settings.hpp"

#include <array>
#include <limits>

#include "core/json/json_writer.hpp"
#include "core/json/record_table.hpp"
#include "core/store/write_file_atomic.hpp"
#include "platform/data_dir.hpp"
#include "platform/posix_file.hpp"
#include "base/try.hpp"

namespace vestrel {

namespace {

constexpr std::array<std::string_view, 3> kThemeNames = {"System", "Light", "Dark"};

[[nodiscard]] std::expected<ThemeChoice, JsonError> theme_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kThemeNames.size(); ++i) {
    // The matching position is cast to ThemeChoice, so "Dark" at index 2 yields
    // static_cast<ThemeChoice>(2); the match is exact and case-sensitive.
    if (name == kThemeNames[i]) return static_cast<ThemeChoice>(i);
  }
  return std::unexpected(theme_choice::unknown_variant_error(name));
}

JsonError invalid_type(std::string_view what) {
  return JsonError{"invalid type: " + std::string(what) + ", expected " + std::string(theme_choice::variant_label)};
}

}  // namespace

std::string_view theme_choice_name(ThemeChoice theme) {
  const auto index = static_cast<std::size_t>(theme);
  // A value past the array is written as "System" instead of indexing out of bounds.
  return index < kThemeNames.size() ? kThemeNames[index] : kThemeNames[0];
}

namespace theme_choice {

JsonError unknown_variant_error(std::string_view given) {
  return JsonError{"unknown variant `" + std::string(given) + "`, expected one of `System`, `Light`, `Dark`"};
}

std::expected<ThemeChoice, JsonError> read_json(const Json& value) {
  if (value.is_string()) return theme_from_name(value.get_ref<const std::string&>());
  if (value.is_object()) {
    // Object form, for example {"Dark": null}: exactly one member, whose value is null. Both {}
    // and a two-member object give the "map" error, and {"Dark": 1} gives the non-unit one.
    if (value.size() != 1) return std::unexpected(invalid_type("map"));
    const auto member = value.begin();
    if (!member.value().is_null()) return std::unexpected(invalid_type("non-unit variant"));
    return theme_from_name(member.key());
  }
  // Numbers, arrays, booleans and null report their own JSON type name in the error.
  return std::unexpected(invalid_type(value.type_name()));
}

}  // namespace theme_choice

namespace {

// The theme as its variant name.
constexpr Field<Settings> kThemeField{
    {"theme", Absent::Default},
    [](const Json& value, Settings& settings, std::string_view, std::string_view) -> std::expected<void, JsonError> {
      settings.theme = VESTREL_TRY(theme_choice::read_json(value));
      return {};
    },
    [](std::string& out, const Settings& settings) { append_json_string(out, theme_choice_name(settings.theme)); }};

// Minutes as a JSON integer within u32.
constexpr Field<Settings> kAutoLockField{
    {"auto_lock_minutes", Absent::Default},
    [](const Json& value, Settings& settings, std::string_view name,
       std::string_view type_label) -> std::expected<void, JsonError> {
      const auto minutes = VESTREL_TRY(json_i64(value, name, type_label));
      // Checked in 64 bits before narrowing, so 4294967296 is refused instead of wrapping to 0,
      // and -1 is refused instead of becoming 4294967295.
      if (minutes < 0 || minutes > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(JsonError{"auto_lock_minutes out of range for u32"});
      }
      settings.auto_lock_minutes = static_cast<std::uint32_t>(minutes);
      return {};
    },
    [](std::string& out, const Settings& settings) { out += std::to_string(settings.auto_lock_minutes); }};

// The record's members in field order: the file's order, and the array form's.
constexpr std::array<Field<Settings>, 5> kSettingsFields = {
    kThemeField, kAutoLockField, bool_field<&Settings::close_to_tray>("close_to_tray", Absent::Default),
    bool_field<&Settings::auto_update>("auto_update", Absent::Default),
    bool_field<&Settings::tray_hint_shown>("tray_hint_shown", Absent::Default)};

}  // namespace

std::expected<Settings, JsonError> Settings::read_json_value(const Json& value) {
  return read_table<Settings>(value, type_label, kSettingsFields);
}

Settings read_settings_bytes(std::span<const std::uint8_t> bytes) {
  auto read = read_json_bytes_as<Settings>(bytes);
  // Any parse error is dropped here and the whole default record is returned, never a partly read
  // one.
  return read ? *read : Settings{};
}

Settings load_settings_file(const std::filesystem::path& data_folder) {
  const auto text = read_small_file(data_folder / kSettingsFileName, kSettingsFileLimit);
  // A missing, unreadable, non-regular or oversized file gives the defaults without reporting why.
  if (!text) return Settings{};
  // The string's characters are viewed as bytes in place; the span lives only for this call, while
  // text is alive.
  return read_settings_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
}

std::string settings_file_text(const Settings& settings) {
  std::string out;
  write_table_object(out, settings, kSettingsFields, ObjectLayout::Lines);
  return out;
}

std::expected<void, std::error_code> write_settings_file(const Settings& settings,
                                                         const std::filesystem::path& data_folder) {
  return write_file_atomic(data_folder / kSettingsFileName, settings_file_text(settings));
}

std::expected<void, std::error_code> write_settings_file(const Settings& settings) {
  const auto folder = data_dir();
  // With no data folder, its error is passed through and nothing is written.
  if (!folder) return std::unexpected(folder.error());
  return write_settings_file(settings, *folder);
}

}  // namespace vestrel
