#pragma once
// Field makers (see core/json/record_table.hpp) for the members of account events beyond ids,
// strings and booleans. An event's plaintext holds the account's secret, so every event table is
// written into SecretBytes, and the strict reader reads it with read_table_taking from a document
// it owns (the makers that only `take` are read that way only).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_bytes.hpp"
#include "base/wipe.hpp"
#include "core/encoding/base32.hpp"
#include "core/events/rfc3339.hpp"
#include "core/json/record_table.hpp"
#include "core/otp/otp_algorithm.hpp"

namespace vestrel {

template <class Record>
using EventField = Field<Record, SecretBytes>;

namespace event_fields_detail {

inline JsonError invalid(std::string_view what, std::string_view name, std::string_view type_label) {
  return JsonError{"expected " + std::string(what) + " for `" + std::string(name) + "` of " + std::string(type_label)};
}

}  // namespace event_fields_detail

namespace event_fields_detail {

// A JSON string read by Parse (the field's value, or none when the text is refused) and written as
// Format gives it; `What` names the expected text in errors.
template <auto Member, auto Parse, auto Format, const char* What>
constexpr EventField<field_record_t<Member>> parsed_text_field(std::string_view name) {
  using Record = field_record_t<Member>;
  return {{name},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            const auto* text = value.get_ptr<const std::string*>();
            const auto parsed = text ? Parse(*text) : std::nullopt;
            if (!parsed) return std::unexpected(invalid(What, member, type_label));
            record.*Member = *parsed;
            return {};
          },
          [](SecretBytes& out, const Record& record) { append_json_string(out, Format(record.*Member)); },
          [](JsonCursor& cursor, Record& record, std::string& scratch) {
            const auto text = cursor.read_string(scratch);
            const auto parsed = text ? Parse(*text) : std::nullopt;
            if (!parsed) return false;
            record.*Member = *parsed;
            return true;
          }};
}

inline constexpr char kTimeText[] = "an RFC 3339 time";
inline constexpr char kAlgorithmText[] = "an algorithm name";

}  // namespace event_fields_detail

// A timestamp as format_rfc3339_millis writes it (read as parse_rfc3339_millis reads it) into an
// std::int64_t field of Unix milliseconds.
template <auto Member>
constexpr EventField<field_record_t<Member>> rfc3339_millis_field(std::string_view name) {
  return event_fields_detail::parsed_text_field<Member, &parse_rfc3339_millis, &format_rfc3339_millis,
                                                event_fields_detail::kTimeText>(name);
}

// "SHA1", "SHA256" or "SHA512" exactly (parse_algorithm_name) into an OtpAlgorithm field.
template <auto Member>
constexpr EventField<field_record_t<Member>> algorithm_field(std::string_view name) {
  return event_fields_detail::parsed_text_field<Member, &parse_algorithm_name, &algorithm_name,
                                                event_fields_detail::kAlgorithmText>(name);
}

// A JSON integer that is one of `Allowed` into an unsigned field (digits, period).
template <auto Member, std::int64_t... Allowed>
constexpr EventField<field_record_t<Member>> one_of_field(std::string_view name) {
  using Record = field_record_t<Member>;
  using Value = field_type_t<Member>;
  static_assert(((Allowed >= 0) && ...));
  return {{name},
          [](const Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            const std::int64_t number = VESTREL_TRY(json_i64(value, member, type_label));
            if (((number != Allowed) && ...)) {
              return std::unexpected(event_fields_detail::invalid("an allowed value", member, type_label));
            }
            record.*Member = static_cast<Value>(number);
            return {};
          },
          [](SecretBytes& out, const Record& record) { append_json_i64(out, record.*Member); },
          [](JsonCursor& cursor, Record& record, std::string&) {
            const auto number = cursor.read_i64();
            if (!number || ((*number != Allowed) && ...)) return false;
            record.*Member = static_cast<Value>(*number);
            return true;
          }};
}

// An array of strings into a std::vector<std::string> field, moved out of the document.
template <auto Member>
constexpr EventField<field_record_t<Member>> string_list_field(std::string_view name) {
  using Record = field_record_t<Member>;
  return {{name},
          nullptr,
          [](SecretBytes& out, const Record& record) {
            const std::vector<std::string>& texts = record.*Member;
            out.push_back('[');
            for (std::size_t i = 0; i < texts.size(); ++i) {
              if (i > 0) out.push_back(',');
              append_json_string(out, texts[i]);
            }
            out.push_back(']');
          },
          [](JsonCursor& cursor, Record& record, std::string&) {
            std::vector<std::string>& texts = record.*Member;
            if (!cursor.take('[')) return false;
            cursor.skip_space();
            if (cursor.take(']')) return true;
            std::string scratch;
            while (true) {
              const auto text = cursor.read_string(scratch);
              if (!text) return false;
              texts.emplace_back(*text);
              cursor.skip_space();
              if (cursor.take(']')) return true;
              if (!cursor.take(',')) return false;
              cursor.skip_space();
            }
          },
          nullptr,
          [](Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            auto* elements = value.get_ptr<Json::array_t*>();
            bool all_text = elements != nullptr;
            for (std::size_t i = 0; all_text && i < elements->size(); ++i) all_text = (*elements)[i].is_string();
            if (!all_text) return std::unexpected(event_fields_detail::invalid("an array of strings", member, type_label));
            std::vector<std::string>& texts = record.*Member;
            texts.clear();
            texts.reserve(elements->size());
            for (auto& element : *elements) texts.push_back(std::move(element.get_ref<std::string&>()));
            return {};
          }};
}

// A non-empty secret as Base32 text (base32.hpp: written upper case without padding, read
// leniently) into a SecretBytes field. The Base32 text is built in memory that is wiped, and the
// reader wipes the text it reads (in its scratch or in the document) and the decoded bytes.
template <auto Member>
constexpr EventField<field_record_t<Member>> base32_secret_field(std::string_view name) {
  using Record = field_record_t<Member>;
  return {{name},
          nullptr,
          [](SecretBytes& out, const Record& record) {
            std::string text = base32_encode(record.*Member);
            append_json_string(out, text);
            wipe_string(text);
          },
          [](JsonCursor& cursor, Record& record, std::string&) {
            std::string scratch;
            const auto text = cursor.read_string(scratch);
            bool ok = false;
            if (text) {
              auto secret = base32_decode(*text);
              if (secret && !secret->empty()) {
                (record.*Member).assign(secret->begin(), secret->end());
                ok = true;
              }
              if (secret) wipe_elements(*secret);
            }
            wipe_string(scratch);
            return ok;
          },
          nullptr,
          [](Json& value, Record& record, std::string_view member, std::string_view type_label)
              -> std::expected<void, JsonError> {
            auto* text = value.get_ptr<std::string*>();
            if (!text) return std::unexpected(event_fields_detail::invalid("Base32 text", member, type_label));
            auto secret = base32_decode(*text);
            wipe_string(*text);
            if (!secret || secret->empty()) {
              return std::unexpected(event_fields_detail::invalid("a non-empty Base32 secret", member, type_label));
            }
            (record.*Member).assign(secret->begin(), secret->end());
            wipe_elements(*secret);
            return {};
          }};
}

}  // namespace vestrel
