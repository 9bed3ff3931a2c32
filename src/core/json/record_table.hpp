#pragma once
// One field table per record drives both its strict reader and its writer.
//
// Each Field names one member (with MemberSpec's rule for when it may be absent) and binds the
// record's field through two plain functions: one reads the member's JSON value into the record,
// one appends the field's JSON value. read_table reads with read_record's rules (an object with
// members in any order, unknown ones skipped, a repeated one refused by the strict parser, the first
// missing required one named in declared order; or an array in declared order) and leaves an absent
// defaulted member at the record's default. write_table_object writes every member in table order.
//
//   static constexpr std::array<Field<Manifest>, 2> kFields = {
//       string_field<&Manifest::version>("version"), string_field<&Manifest::notes>("notes", Absent::Default)};
//   return read_table<Manifest>(value, Manifest::type_label, kFields);
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "base/try.hpp"
#include "core/json/json_writer.hpp"
#include "core/json/strict_json.hpp"

namespace vestrel {

// `Out` is what the writer appends to: std::string, or SecretBytes for a record that holds secrets.
template <class Record, class Out = std::string>
struct Field {
  MemberSpec spec;
  // Reads the member's value into `record`; `type_label` only shapes the error description.
  std::expected<void, JsonError> (*read)(const Json& value, Record& record, std::string_view name,
                                         std::string_view type_label);
  // Appends the field's JSON value. Null in the table of a record that is only read (a reply).
  void (*write)(Out& out, const Record& record);
};

// Reads `value` with the table into a copy of `defaults` (the record's defaults unless given).
template <class Record, std::size_t N, class Out>
[[nodiscard]] std::expected<Record, JsonError> read_table(const Json& value, std::string_view type_label,
                                                          const std::array<Field<Record, Out>, N>& fields,
                                                          Record defaults = Record{}) {
  std::array<MemberSpec, N> specs;
  for (std::size_t i = 0; i < N; ++i) specs[i] = fields[i].spec;
  const auto members = VESTREL_TRY(read_record(value, type_label, specs));
  for (std::size_t i = 0; i < N; ++i) {
    if (const Json* member = members[i]) VESTREL_TRY(fields[i].read(*member, defaults, specs[i].name, type_label));
  }
  return defaults;
}

// The layout of a written object: compact ({"a":1,"b":2}), or one member per line indented by two
// spaces ("{\n  \"a\": 1,\n  \"b\": 2\n}", no line break after the closing brace).
enum class ObjectLayout { Compact, Lines };

template <class Record, std::size_t N, class Out>
void write_table_object(Out& out, const Record& record, const std::array<Field<Record, Out>, N>& fields,
                        ObjectLayout layout = ObjectLayout::Compact) {
  const bool lines = layout == ObjectLayout::Lines;
  out.push_back('{');
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out.push_back(',');
    if (lines) append_raw(out, "\n  ");
    append_json_string(out, fields[i].spec.name);
    append_raw(out, lines ? ": " : ":");
    fields[i].write(out, record);
  }
  if (lines) out.push_back('\n');
  out.push_back('}');
}

// --- Field makers for the common member types -------------------------------------------------

namespace record_table_detail {

template <class M>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
  using type = T;
};

}  // namespace record_table_detail

template <auto Member>
using field_record_t = typename record_table_detail::member_of<decltype(Member)>::record;

// A JSON string into a std::string field.
template <auto Member>
constexpr Field<field_record_t<Member>> string_field(std::string_view name, Absent absent = Absent::Refused) {
  using Record = field_record_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            record.*Member = VESTREL_TRY(json_string(value, member, type_label));
            return {};
          },
          [](std::string& out, const Record& record) { append_json_string(out, record.*Member); }};
}

// A JSON true or false into a bool field.
template <auto Member>
constexpr Field<field_record_t<Member>> bool_field(std::string_view name, Absent absent = Absent::Refused) {
  using Record = field_record_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            record.*Member = VESTREL_TRY(json_bool(value, member, type_label));
            return {};
          },
          [](std::string& out, const Record& record) { append_raw(out, record.*Member ? "true" : "false"); }};
}

}  // namespace vestrel
