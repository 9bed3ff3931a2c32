#pragma once
// One field table per record drives its strict reader, its single-pass reader and its writer.
//
// Each Field names one member (with MemberSpec's rule for when it may be absent) and binds the
// record's field through plain functions: one reads the member's JSON value into the record, one
// appends the field's JSON value, and for records with a single-pass reader one reads the value
// straight from the text (and, where the reader keeps the text as written, one reads only the
// text the writer writes). read_table reads with read_record's rules (an object with members in
// any order, unknown ones skipped, a repeated one refused by the strict parser, the first missing
// required one named in declared order; or an array in declared order) and leaves an absent
// defaulted member at the record's default; read_table_taking does the same on a document the
// reader owns, moving values out of it where a field can. write_table_object writes every member
// in table order.
//
//   static constexpr std::array<Field<Manifest>, 2> kFields = {
//       string_field<&Manifest::version>("version"), string_field<&Manifest::notes>("notes", Absent::Default)};
//   return read_table<Manifest>(value, Manifest::type_label, kFields);
//
// The single-pass reader and the compact writer take the table as a template argument (a
// constexpr table at namespace scope), so each member's step is a direct call the compiler
// inlines, as a hand-written switch would be:
//
//   return quick_read_object<kFields>(cursor, record) && cursor.finish();
//   write_compact_object<kFields>(out, record);
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/try.hpp"
#include "core/json/json_cursor.hpp"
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
  // Appends the field's JSON value; nullptr when the record's writer writes this member itself,
  // or in the table of a record that is only read (a reply).
  void (*write)(Out& out, const Record& record);
  // The single-pass step: reads the value at the cursor into `record` exactly as `read` would
  // read it, or gives up (false) where the strict reader must decide. nullptr when the record has
  // no single-pass reader or its reader reads this member itself. `scratch` is the reader's.
  bool (*quick)(JsonCursor& cursor, Record& record, std::string& scratch) = nullptr;
  // Like `quick`, but takes only the text `write` writes (for readers that keep the text as
  // written); nullptr when `quick` already does.
  bool (*exact)(JsonCursor& cursor, Record& record, std::string& scratch) = nullptr;
  // Reads the member's value as `read` would, but from a document the reader owns and drops
  // afterwards: it may move the value out or wipe it. read_table_taking uses it where present
  // (else `read`); a field that has only this step is read with read_table_taking only.
  std::expected<void, JsonError> (*take)(Json& value, Record& record, std::string_view name,
                                         std::string_view type_label) = nullptr;
};

namespace record_table_detail {

// Reads the members of `value` into `record` with read_record's rules.
template <class Value, class Record, std::size_t N, class Out>
[[nodiscard]] std::expected<void, JsonError> read_members(Value& value, std::string_view type_label,
                                                          const std::array<Field<Record, Out>, N>& fields,
                                                          Record& record) {
  std::array<MemberSpec, N> specs;
  for (std::size_t i = 0; i < N; ++i) specs[i] = fields[i].spec;
  std::array<const Json*, N> members;
  VESTREL_TRY(read_record(value, type_label, specs, members));
  for (std::size_t i = 0; i < N; ++i) {
    const Json* member = members[i];
    if (!member) continue;
    if constexpr (std::is_const_v<Value>) {
      VESTREL_TRY(fields[i].read(*member, record, specs[i].name, type_label));
    } else if (fields[i].take != nullptr) {
      // The member lies in `value`, which the caller lets us change.
      VESTREL_TRY(fields[i].take(const_cast<Json&>(*member), record, specs[i].name, type_label));
    } else {
      VESTREL_TRY(fields[i].read(*member, record, specs[i].name, type_label));
    }
  }
  return {};
}

}  // namespace record_table_detail

// Reads `value` with the table into a copy of `defaults` (the record's defaults unless given).
template <class Record, std::size_t N, class Out>
[[nodiscard]] std::expected<Record, JsonError> read_table(const Json& value, std::string_view type_label,
                                                          const std::array<Field<Record, Out>, N>& fields,
                                                          Record defaults = Record{}) {
  VESTREL_TRY(record_table_detail::read_members(std::as_const(value), type_label, fields, defaults));
  return defaults;
}

// read_table into `record` (whose values stand for absent defaulted members) from a document the
// caller owns and drops afterwards: each member is read by the field's `take` step where it has
// one (which may move the value out of `value` or wipe it). On a refusal `record` is unspecified.
template <class Record, std::size_t N, class Out>
[[nodiscard]] std::expected<void, JsonError> read_table_taking(Json& value, std::string_view type_label,
                                                               const std::array<Field<Record, Out>, N>& fields,
                                                               Record& record) {
  return record_table_detail::read_members(value, type_label, fields, record);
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

// --- Tables as template arguments: the single-pass reader and the compact writer --------------

namespace record_table_detail {

template <const auto& Fields>
inline constexpr std::size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(Fields)>>;

// `{"name":` for the first member, `,"name":` for the others (names need no escaping).
template <const auto& Fields, std::size_t I>
struct CompactKey {
  static constexpr std::string_view name = Fields[I].spec.name;
  static constexpr std::array<char, name.size() + 4> chars = [] {
    std::array<char, name.size() + 4> out{};
    out[0] = I == 0 ? '{' : ',';
    out[1] = '"';
    for (std::size_t i = 0; i < name.size(); ++i) out[i + 2] = name[i];
    out[name.size() + 2] = '"';
    out[name.size() + 3] = ':';
    return out;
  }();
  static constexpr std::string_view text{chars.data(), chars.size()};
};

// The member steps are forced inline so that each reader and writer is one function, as a
// hand-written one would be. Whether a field has a step is tested where it runs, not with `if
// constexpr`: a function's address is no constant expression under the sanitizers' options, and
// the optimiser folds the test anyway.
template <const auto& Fields, std::size_t I, class Record, class Other>
[[gnu::always_inline]] inline bool quick_member(JsonCursor& cursor, Record& record, std::string& scratch, Other& other) {
  constexpr auto step = Fields[I].quick;
  return step != nullptr ? step(cursor, record, scratch) : other(I);
}

template <const auto& Fields, std::size_t I, class Record>
[[gnu::always_inline]] inline bool exact_member(JsonCursor& cursor, Record& record, std::string& scratch) {
  // Every member of an exactly read record needs a single-pass step.
  constexpr auto exact = Fields[I].exact;
  constexpr auto quick = Fields[I].quick;
  return cursor.take_text(CompactKey<Fields, I>::text) &&
         (exact != nullptr ? exact(cursor, record, scratch) : quick(cursor, record, scratch));
}

template <const auto& Fields, std::size_t I, class Out, class Record, class Other>
[[gnu::always_inline]] inline void write_member(Out& out, const Record& record, Other& other) {
  append_raw(out, CompactKey<Fields, I>::text);
  constexpr auto step = Fields[I].write;
  if (step != nullptr) {
    step(out, record);
  } else {
    other(out, I);
  }
}

}  // namespace record_table_detail

// The single-pass reader of the object form at the cursor: members in any order and only the
// table's (an unknown one gives up, as does a repeated one), every Absent::Refused member
// present, each value read by the field's `quick` step; a member whose field has none is read by
// other(index). An absent member leaves the record's value as it was (pass a defaulted record).
// False gives up; `record` is then unspecified.
template <const auto& Fields, class Record, class Other>
bool quick_read_object(JsonCursor& cursor, Record& record, Other&& other) {
  constexpr std::size_t kCount = record_table_detail::kCount<Fields>;
  static_assert(kCount <= 64);
  static constexpr std::array<std::string_view, kCount> kNames = [] {
    std::array<std::string_view, kCount> names;
    for (std::size_t i = 0; i < kCount; ++i) names[i] = Fields[i].spec.name;
    return names;
  }();
  static constexpr std::uint64_t kRequired = [] {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      if (Fields[i].spec.absent == Absent::Refused) bits |= std::uint64_t{1} << i;
    }
    return bits;
  }();
  std::string scratch;
  const auto seen = cursor.read_known_members(kNames, [&](std::size_t index) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool ok = false;
      (void)((index == I && (ok = record_table_detail::quick_member<Fields, I>(cursor, record, scratch, other), true)) ||
             ...);
      return ok;
    }(std::make_index_sequence<kCount>{});
  });
  return seen && (*seen & kRequired) == kRequired;
}

template <const auto& Fields, class Record>
bool quick_read_object(JsonCursor& cursor, Record& record) {
  return quick_read_object<Fields>(cursor, record, [](std::size_t) { return false; });
}

// Reads only the text write_compact_object writes: every member in table order, no white space,
// each value through the field's `exact` step (else `quick`).
template <const auto& Fields, class Record>
bool exact_read_object(JsonCursor& cursor, Record& record) {
  std::string scratch;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (record_table_detail::exact_member<Fields, I>(cursor, record, scratch) && ...);
  }(std::make_index_sequence<record_table_detail::kCount<Fields>>{}) && cursor.take('}');
}

// The compact object, every member in table order; a member whose field has no `write` step is
// written by other(out, index) after its key. `Out` is the table's (std::string or SecretBytes).
template <const auto& Fields, class Out, class Record, class Other>
void write_compact_object(Out& out, const Record& record, Other&& other) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (record_table_detail::write_member<Fields, I>(out, record, other), ...);
  }(std::make_index_sequence<record_table_detail::kCount<Fields>>{});
  out.push_back('}');
}

template <const auto& Fields, class Out, class Record>
void write_compact_object(Out& out, const Record& record) {
  write_compact_object<Fields>(out, record, [](Out&, std::size_t) {});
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
template <auto Member>
using field_type_t = typename record_table_detail::member_of<decltype(Member)>::type;

// A JSON string into a std::string field (read_table_taking moves it out of the document).
template <auto Member, class Out = std::string>
constexpr Field<field_record_t<Member>, Out> string_field(std::string_view name, Absent absent = Absent::Refused) {
  using Record = field_record_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            record.*Member = VESTREL_TRY(json_string(value, member, type_label));
            return {};
          },
          [](Out& out, const Record& record) { append_json_string(out, record.*Member); },
          [](JsonCursor& cursor, Record& record, std::string& scratch) {
            const auto text = cursor.read_string(scratch);
            if (!text) return false;
            record.*Member = *text;
            return true;
          },
          nullptr,
          [](Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            auto* text = value.get_ptr<std::string*>();
            if (!text) return std::unexpected(json_string(value, member, type_label).error());
            record.*Member = std::move(*text);
            return {};
          }};
}

// A JSON true or false into a bool field.
template <auto Member, class Out = std::string>
constexpr Field<field_record_t<Member>, Out> bool_field(std::string_view name, Absent absent = Absent::Refused) {
  using Record = field_record_t<Member>;
  return {{name, absent},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            record.*Member = VESTREL_TRY(json_bool(value, member, type_label));
            return {};
          },
          [](Out& out, const Record& record) { append_raw(out, record.*Member ? "true" : "false"); },
          [](JsonCursor& cursor, Record& record, std::string&) {
            const auto flag = cursor.read_bool();
            if (!flag) return false;
            record.*Member = *flag;
            return true;
          }};
}

}  // namespace vestrel
