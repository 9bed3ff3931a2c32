#pragma once
// The one strict JSON mechanism for records read from files and from the backend.
//
// nlohmann-json on its own keeps the last of a repeated key and skips a UTF-8 byte-order mark;
// parse_json_strict refuses both, allows only space, tab, LF and CR around the value, and refuses
// trailing text (a NUL byte included, which nlohmann alone takes for the end) and nesting deeper
// than kJsonMaxDepth (64) levels. read_record then reads an object (members in any order, unknown ones skipped,
// missing ones refused unless defaulted, the first missing one named in declared order) or an
// array (members in declared order).
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel {

using Json = nlohmann::json;

struct [[nodiscard]] JsonError {
  std::string description;
};

[[nodiscard]] std::expected<Json, JsonError> parse_json_strict(std::string_view text);

// For formats that keep the last of a repeated key in some free-form maps: the objects at these
// JSON pointers (RFC 6901, "/meta") take the last value of a repeated key instead of refusing it.
// Every other object still refuses repeats.
struct LastKeyWins {
  std::span<const std::string_view> at;
};
[[nodiscard]] std::expected<Json, JsonError> parse_json_strict(std::string_view text, LastKeyWins last_key_wins);

// A free-form value (a server's reply body, a realtime frame): the rules of parse_json_strict,
// except that every object keeps the last value of a repeated key. Records read from such a value
// cannot see a repeat any more: read those with parse_json_strict.
[[nodiscard]] std::expected<Json, JsonError> parse_json_value(std::string_view text);

[[nodiscard]] inline std::expected<Json, JsonError> parse_json_strict(std::span<const std::uint8_t> bytes) {
  return parse_json_strict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

enum class Absent {
  Refused,          // the member must be present in both forms
  DefaultInObject,  // may be missing from the object form only
  Default,          // may be missing from the object form, or from the tail of the array form
};

struct MemberSpec {
  std::string_view name;
  Absent absent = Absent::Refused;
};

// Finds the members of one record: `found[i]` is the value of `members[i]`, or nullptr for a
// defaulted member that is absent. `found` has one slot a member.
[[nodiscard]] std::expected<void, JsonError> read_record(const Json& value, std::string_view type_label,
                                                         std::span<const MemberSpec> members,
                                                         std::span<const Json*> found);

// Typed reads of one member value; `name` and `type_label` only shape the error description.
[[nodiscard]] std::expected<std::string, JsonError> json_string(const Json& v, std::string_view name, std::string_view type_label);
[[nodiscard]] std::expected<std::int64_t, JsonError> json_i64(const Json& v, std::string_view name, std::string_view type_label);
[[nodiscard]] std::expected<bool, JsonError> json_bool(const Json& v, std::string_view name, std::string_view type_label);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, JsonError> json_base64(const Json& v, std::string_view name,
                                                                std::string_view type_label);

// Parses `text` strictly and reads it with Record::read_json_value.
template <class Record>
auto read_json_text_as(std::string_view text) -> decltype(Record::read_json_value(std::declval<const Json&>())) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  return Record::read_json_value(*parsed);
}

template <class Record>
auto read_json_bytes_as(std::span<const std::uint8_t> bytes) {
  return read_json_text_as<Record>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A JSON integer that fits a signed 64-bit value (1.0, 2^64-1 and strings are not).
bool is_json_i64(const Json& v);

}  // namespace vestrel
