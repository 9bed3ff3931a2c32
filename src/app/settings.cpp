#include "app/settings.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "core/json/json_writer.hpp"
#include "core/store/write_file_atomic.hpp"
#include "platform/data_dir.hpp"

namespace vestrel {

namespace {

constexpr std::array<std::string_view, 3> kThemeNames = {"System", "Light", "Dark"};

std::expected<ThemeChoice, JsonError> theme_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kThemeNames.size(); ++i) {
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
  return index < kThemeNames.size() ? kThemeNames[index] : kThemeNames[0];
}

namespace theme_choice {

JsonError unknown_variant_error(std::string_view given) {
  return JsonError{"unknown variant `" + std::string(given) + "`, expected one of `System`, `Light`, `Dark`"};
}

std::expected<ThemeChoice, JsonError> read_json(const Json& value) {
  if (value.is_string()) return theme_from_name(value.get_ref<const std::string&>());
  if (value.is_object()) {
    if (value.size() != 1) return std::unexpected(invalid_type("map"));
    const auto member = value.begin();
    if (!member.value().is_null()) return std::unexpected(invalid_type("non-unit variant"));
    return theme_from_name(member.key());
  }
  return std::unexpected(invalid_type(value.type_name()));
}

}  // namespace theme_choice

std::expected<Settings, JsonError> Settings::read_json_value(const Json& value) {
  static constexpr MemberSpec kMembers[] = {{"theme", Absent::Default},
                                            {"auto_lock_minutes", Absent::Default},
                                            {"close_to_tray", Absent::Default},
                                            {"auto_update", Absent::Default},
                                            {"tray_hint_shown", Absent::Default}};
  const auto members = read_record(value, type_label, kMembers);
  if (!members) return std::unexpected(members.error());
  Settings out;
  if (const Json* theme = (*members)[0]) {
    auto read = theme_choice::read_json(*theme);
    if (!read) return std::unexpected(read.error());
    out.theme = *read;
  }
  if (const Json* minutes = (*members)[1]) {
    const auto read = json_i64(*minutes, "auto_lock_minutes", type_label);
    if (!read) return std::unexpected(read.error());
    if (*read < 0 || *read > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(JsonError{"auto_lock_minutes out of range for u32"});
    }
    out.auto_lock_minutes = static_cast<std::uint32_t>(*read);
  }
  bool* const flags[] = {&out.close_to_tray, &out.auto_update, &out.tray_hint_shown};
  for (std::size_t i = 0; i < 3; ++i) {
    if (const Json* flag = (*members)[2 + i]) {
      const auto read = json_bool(*flag, kMembers[2 + i].name, type_label);
      if (!read) return std::unexpected(read.error());
      *flags[i] = *read;
    }
  }
  return out;
}

Settings read_settings_bytes(std::span<const std::uint8_t> bytes) {
  auto read = read_json_bytes_as<Settings>(bytes);
  return read ? *read : Settings{};
}

Settings load_settings_file(const std::filesystem::path& data_folder) {
  std::ifstream in(data_folder / kSettingsFileName, std::ios::binary);
  if (!in) return Settings{};
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return Settings{};
  return read_settings_bytes(bytes);
}

std::string settings_file_text(const Settings& settings) {
  std::string out = "{\n  \"theme\": ";
  append_json_string(out, theme_choice_name(settings.theme));
  out += ",\n  \"auto_lock_minutes\": ";
  out += std::to_string(settings.auto_lock_minutes);
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  out += ",\n  \"close_to_tray\": ";
  out += flag(settings.close_to_tray);
  out += ",\n  \"auto_update\": ";
  out += flag(settings.auto_update);
  out += ",\n  \"tray_hint_shown\": ";
  out += flag(settings.tray_hint_shown);
  out += "\n}";
  return out;
}

std::expected<void, std::error_code> write_settings_file(const Settings& settings,
                                                         const std::filesystem::path& data_folder) {
  return write_file_atomic(data_folder / kSettingsFileName, settings_file_text(settings));
}

std::expected<void, std::error_code> write_settings_file(const Settings& settings) {
  const auto folder = data_dir();
  if (!folder) return std::unexpected(folder.error());
  return write_settings_file(settings, *folder);
}

}  // namespace vestrel
