// The strict JSON reader: parsing, then a record read in both forms and every typed member read.
// The quick path must agree with nlohmann's reader on every text it accepts, and the free-form
// reader with the strict one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/json/quick_json_reader.hpp"
#include "core/json/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto quick = vestrel::quick_read_json(text, {})) {
    const auto full = vestrel::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (full.is_discarded() || full != *quick) __builtin_trap();
  }
  const auto parsed = vestrel::parse_json_strict(std::span(data, size));
  // The free-form reader accepts what the strict one does, with the same value; beyond that only
  // texts with a repeated key, read as nlohmann reads them (the last value wins).
  const auto free_form = vestrel::parse_json_value(text);
  if (parsed && (!free_form || *free_form != *parsed)) __builtin_trap();
  if (free_form && !parsed) {
    const auto full = vestrel::Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (full.is_discarded() || full != *free_form) __builtin_trap();
  }
  if (!parsed) return 0;
  static constexpr std::array<vestrel::MemberSpec, 4> kMembers = {{
      {"text", vestrel::Absent::Refused},
      {"number", vestrel::Absent::DefaultInObject},
      {"flag", vestrel::Absent::Default},
      {"bytes", vestrel::Absent::Default},
  }};
  std::array<const vestrel::Json*, kMembers.size()> record;
  if (!vestrel::read_record(*parsed, "Fuzz", kMembers, record)) return 0;
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    const vestrel::Json* value = record[i];
    if (!value) continue;
    (void)vestrel::json_string(*value, kMembers[i].name, "Fuzz");
    (void)vestrel::json_i64(*value, kMembers[i].name, "Fuzz");
    (void)vestrel::json_bool(*value, kMembers[i].name, "Fuzz");
    (void)vestrel::json_base64(*value, kMembers[i].name, "Fuzz");
    (void)vestrel::is_json_i64(*value);
  }
  return 0;
}
