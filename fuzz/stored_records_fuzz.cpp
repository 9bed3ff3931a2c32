// The single-pass readers of stored records against the strict reader, on the same text read as
// each format: "vault.json", a sealed blob and an event plaintext. Whenever a single-pass reader
// gives a value, the strict reader must accept the text and read the same value; and a row that
// keeps its text from the file must keep exactly the text it would be written as.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/crypto/sealed_blob.hpp"
#include "core/events/vault_event.hpp"
#include "core/store/vault_data.hpp"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

void check_data(const std::string_view text) {
  const auto keeper = std::make_shared<const std::string>(text);
  const auto quick = vestrel::Data::quick_read_json_text(*keeper, keeper);
  if (!quick) return;
  const auto strict = vestrel::Data::read_json_strictly(text);
  check(strict.has_value() && *strict == *quick);
  for (const vestrel::Row& row : quick->events) {
    const std::string_view kept = row.kept_text.text_for(row.fingerprint());
    if (kept.empty()) continue;
    std::string written;
    row.write_json(written);
    check(kept == written);
  }
  // Whatever the rows kept, the whole text written is the text written from the values alone.
  vestrel::Data fresh = *strict;
  for (vestrel::Row& row : fresh.events) row.kept_text = {};
  check(quick->to_json() == fresh.to_json());
}

void check_blob(const std::string_view text) {
  const auto quick = vestrel::SealedBlob::quick_read_json_text(text);
  if (!quick) return;
  const auto strict = vestrel::read_json_text_as<vestrel::SealedBlob>(text);
  check(strict.has_value() && *strict == *quick);
}

void check_event(std::span<const std::uint8_t> bytes) {
  const auto quick = vestrel::quick_read_event(bytes);
  if (!quick) return;
  const auto strict = vestrel::parse_event_json_strictly(bytes);
  check(strict.has_value() && *strict == *quick);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_data(text);
  check_blob(text);
  check_event(std::span(data, size));
  return 0;
}
