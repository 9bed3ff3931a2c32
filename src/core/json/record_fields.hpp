#pragma once
// Field makers (see record_table.hpp) for the members of stored records beyond plain strings and
// booleans: integers, strict Base64, UUIDs, values that may be null, and nested records.
//
// Each maker's `exact` step (where it has one) takes only the text its `write` step writes, so a
// reader that keeps a record's text as written keeps exactly what the writer would write again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/encoding/base64.hpp"
#include "core/json/record_table.hpp"
#include "core/uuid/uuid.hpp"

namespace vestrel {

namespace record_fields_detail {

// An integer as the writer writes it ("-0" is read as 0 but written "0").
inline std::optional<std::int64_t> exact_i64(JsonCursor& cursor) {
  if (cursor.text().substr(cursor.pos()).starts_with("-0")) return std::nullopt;
  return cursor.read_i64();
}

inline std::optional<Uuid> quick_uuid(JsonCursor& cursor, std::string& scratch) {
  const auto text = cursor.read_string(scratch);
  if (!text) return std::nullopt;
  return Uuid::parse(*text);
}

// An id as the writer writes it: 36 characters of lower-case hex and hyphens in quotes.
inline bool exact_uuid(JsonCursor& cursor, Uuid& out) {
  const std::size_t start = cursor.pos();
  if (cursor.text().size() - start < 38 || cursor.text()[start] != '"' || cursor.text()[start + 37] != '"') {
    return false;
  }
  const std::string_view text = cursor.text().substr(start + 1, 36);
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  }
  const auto id = Uuid::parse(text);
  if (!id) return false;
  out = *id;
  cursor.take_text(cursor.text().substr(start, 38));
  return true;
}

[[nodiscard]] inline std::expected<Uuid, JsonError> json_uuid(const Json& value, std::string_view name,
                                                             std::string_view type_label) {
  const auto* text = value.get_ptr<const std::string*>();
  if (!text) return std::unexpected(json_string(value, name, type_label).error());
  auto id = Uuid::parse(*text);
  if (!id) return std::unexpected(JsonError{"invalid UUID for `" + std::string(name) + "` of " + std::string(type_label)});
  return *id;
}

template <class Out>
void append_uuid(Out& out, const Uuid& id) {
  const auto chars = id.chars();
  out.push_back('"');
  append_raw(out, std::string_view(chars.data(), chars.size()));
  out.push_back('"');
}

}  // namespace record_fields_detail

namespace record_fields_detail {

// One member type: read from a parsed value, appended, read in one pass (`quick`) and read only
// as written (`exact`). value_field and nullable_value_field bind it to a record's field.
struct I64Value {
  using Type = std::int64_t;
  [[nodiscard]] static std::expected<Type, JsonError> read(const Json& value, std::string_view name,
                                                           std::string_view type_label) {
    return json_i64(value, name, type_label);
  }
  template <class Out>
  static void write(Out& out, Type number) {
    append_json_i64(out, number);
  }
  static std::optional<Type> quick(JsonCursor& cursor, std::string&) { return cursor.read_i64(); }
  static std::optional<Type> exact(JsonCursor& cursor, std::string&) { return exact_i64(cursor); }
};

struct UuidValue {
  using Type = Uuid;
  [[nodiscard]] static std::expected<Type, JsonError> read(const Json& value, std::string_view name,
                                                           std::string_view type_label) {
    return json_uuid(value, name, type_label);
  }
  template <class Out>
  static void write(Out& out, const Type& id) {
    append_uuid(out, id);
  }
  static std::optional<Type> quick(JsonCursor& cursor, std::string& scratch) { return quick_uuid(cursor, scratch); }
  static std::optional<Type> exact(JsonCursor& cursor, std::string&) {
    Uuid id;
    if (!exact_uuid(cursor, id)) return std::nullopt;
    return id;
  }
};

template <class T>
bool assign_if_read(T& target, std::optional<T> value) {
  if (!value) return false;
  target = std::move(*value);
  return true;
}

// `Out` is what the table's writer appends to (see record_table.hpp).
template <auto Member, class Value, class Out = std::string>
constexpr Field<field_record_t<Member>, Out> value_field(std::string_view name, Absent absent) {
  using Record = field_record_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            record.*Member = VESTREL_TRY(Value::read(value, member, type_label));
            return {};
          },
          [](Out& out, const Record& record) { Value::write(out, record.*Member); },
          [](JsonCursor& cursor, Record& record, std::string& scratch) {
            return assign_if_read(record.*Member, Value::quick(cursor, scratch));
          },
          [](JsonCursor& cursor, Record& record, std::string& scratch) {
            return assign_if_read(record.*Member, Value::exact(cursor, scratch));
          }};
}

// null or the value, into an std::optional field (none when absent too); written as null or the
// value.
template <auto Member, class Value>
constexpr Field<field_record_t<Member>> nullable_value_field(std::string_view name, Absent absent) {
  using Record = field_record_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            if (value.is_null()) {
              (record.*Member).reset();
            } else {
              record.*Member = VESTREL_TRY(Value::read(value, member, type_label));
            }
            return {};
          },
          [](std::string& out, const Record& record) {
            if (const auto& present = record.*Member) {
              Value::write(out, *present);
            } else {
              out += "null";
            }
          },
          [](JsonCursor& cursor, Record& record, std::string& scratch) {
            if (cursor.take_text("null")) {
              (record.*Member).reset();
              return true;
            }
            record.*Member = Value::quick(cursor, scratch);
            return (record.*Member).has_value();
          },
          [](JsonCursor& cursor, Record& record, std::string& scratch) {
            if (cursor.take_text("null")) {
              (record.*Member).reset();
              return true;
            }
            record.*Member = Value::exact(cursor, scratch);
            return (record.*Member).has_value();
          }};
}

}  // namespace record_fields_detail

// A JSON integer within int64 into an std::int64_t field; "-0" is read but never written.
template <auto Member, class Out = std::string>
constexpr Field<field_record_t<Member>, Out> i64_field(std::string_view name, Absent absent = Absent::Refused) {
  return record_fields_detail::value_field<Member, record_fields_detail::I64Value, Out>(name, absent);
}

// null or a JSON integer within int64 into an std::optional<std::int64_t> field.
template <auto Member>
constexpr Field<field_record_t<Member>> nullable_i64_field(std::string_view name, Absent absent = Absent::Refused) {
  return record_fields_detail::nullable_value_field<Member, record_fields_detail::I64Value>(name, absent);
}

// A UUID in any standard text form into a Uuid field; written in lower case.
template <auto Member, class Out = std::string>
constexpr Field<field_record_t<Member>, Out> uuid_field(std::string_view name, Absent absent = Absent::Refused) {
  return record_fields_detail::value_field<Member, record_fields_detail::UuidValue, Out>(name, absent);
}

// null or a UUID into an std::optional<Uuid> field.
template <auto Member>
constexpr Field<field_record_t<Member>> nullable_uuid_field(std::string_view name, Absent absent = Absent::Refused) {
  return record_fields_detail::nullable_value_field<Member, record_fields_detail::UuidValue>(name, absent);
}

// Strict Base64 text into a byte-vector field.
template <auto Member>
constexpr Field<field_record_t<Member>> base64_field(std::string_view name, Absent absent = Absent::Refused) {
  using Record = field_record_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            record.*Member = VESTREL_TRY(json_base64(value, member, type_label));
            return {};
          },
          [](std::string& out, const Record& record) {
            out += '"';
            append_base64(out, record.*Member);
            out += '"';
          },
          [](JsonCursor& cursor, Record& record, std::string&) { return cursor.read_base64(record.*Member); }};
}

// A nested record through its own reader and writer: T::read_json_value(const Json&) and
// T::write_json(const T&, std::string&).
template <auto Member>
constexpr Field<field_record_t<Member>> record_field(std::string_view name, Absent absent = Absent::Refused) {
  using Record = field_record_t<Member>;
  using Nested = field_type_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view, std::string_view) -> std::expected<void, JsonError> {
            record.*Member = VESTREL_TRY(Nested::read_json_value(value));
            return {};
          },
          [](std::string& out, const Record& record) { Nested::write_json(record.*Member, out); }};
}

}  // namespace vestrel
