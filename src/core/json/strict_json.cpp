#include "core/json/strict_json.hpp"

#include <limits>
#include <set>

#include "core/encoding/base64.hpp"

namespace vestrel {
namespace {

struct RepeatedKey {
  std::string key;
};

std::string describe(std::string_view what, std::string_view name, std::string_view type_label) {
  std::string out(what);
  out += " `";
  out += name;
  out += "` of ";
  out += type_label;
  return out;
}

}  // namespace

std::expected<Json, JsonError> parse_json_strict(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return std::unexpected(JsonError{"a byte-order mark is not allowed"});
  }
  std::vector<std::set<std::string, std::less<>>> open_objects;
  const Json::parser_callback_t watch_keys = [&open_objects](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case Json::parse_event_t::object_end: open_objects.pop_back(); break;
      case Json::parse_event_t::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        if (!open_objects.back().insert(key).second) throw RepeatedKey{key};
        break;
      }
      default: break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), watch_keys, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const RepeatedKey& repeated) {
    return std::unexpected(JsonError{"duplicate field `" + repeated.key + "`"});
  } catch (const Json::exception& e) {
    return std::unexpected(JsonError{e.what()});
  }
}

bool is_json_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return v.is_number_integer();
}

std::expected<RecordMembers, JsonError> read_record(const Json& value, std::string_view type_label,
                                                    std::span<const MemberSpec> members) {
  RecordMembers out{std::vector<const Json*>(members.size(), nullptr), type_label, members};
  if (value.is_object()) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      const auto found = value.find(members[i].name);
      if (found != value.end()) {
        out.values[i] = &*found;
      } else if (members[i].absent == Absent::Refused) {
        return std::unexpected(JsonError{describe("missing field", members[i].name, type_label)});
      }
    }
    return out;
  }
  if (value.is_array()) {
    if (value.size() > members.size()) {
      return std::unexpected(JsonError{"invalid length " + std::to_string(value.size()) + ", expected " +
                                       std::string(type_label) + " with " + std::to_string(members.size()) +
                                       " elements"});
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i < value.size()) {
        out.values[i] = &value[i];
      } else if (members[i].absent != Absent::Default) {
        return std::unexpected(JsonError{"invalid length " + std::to_string(value.size()) + ", expected " +
                                         std::string(type_label) + " with " + std::to_string(members.size()) +
                                         " elements"});
      }
    }
    return out;
  }
  return std::unexpected(JsonError{"invalid type: " + std::string(value.type_name()) + ", expected " +
                                   std::string(type_label)});
}

std::expected<std::string, JsonError> json_string(const Json& v, std::string_view name, std::string_view type_label) {
  if (!v.is_string()) return std::unexpected(JsonError{describe("expected a string for", name, type_label)});
  return v.get<std::string>();
}

std::expected<std::int64_t, JsonError> json_i64(const Json& v, std::string_view name, std::string_view type_label) {
  if (!is_json_i64(v)) return std::unexpected(JsonError{describe("expected an i64 for", name, type_label)});
  return v.get<std::int64_t>();
}

std::expected<bool, JsonError> json_bool(const Json& v, std::string_view name, std::string_view type_label) {
  if (!v.is_boolean()) return std::unexpected(JsonError{describe("expected a boolean for", name, type_label)});
  return v.get<bool>();
}

std::expected<std::vector<std::uint8_t>, JsonError> json_base64(const Json& v, std::string_view name,
                                                                std::string_view type_label) {
  if (!v.is_string()) return std::unexpected(JsonError{describe("expected Base64 text for", name, type_label)});
  auto bytes = base64_decode_strict(v.get_ref<const std::string&>());
  if (!bytes) return std::unexpected(JsonError{describe("invalid Base64 in", name, type_label)});
  return std::move(*bytes);
}

}  // namespace vestrel
