// Exported account batches: the input as a whole link, and the input as the decoded payload of a
// well-formed link, so the wire-format reader sees raw bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/encoding/base64.hpp"
#include "core/import/migration_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vestrel::read_migration_link(text);
  (void)vestrel::decode_base64_lenient(text);

  std::string link = "otpauth-migration://offline?data=";
  for (char c : vestrel::base64_encode(std::span(data, size))) {
    if (c == '+') link += "%2B";
    else if (c == '/') link += "%2F";
    else if (c == '=') link += "%3D";
    else link += c;
  }
  const auto part = vestrel::read_migration_link(link);
  if (part && (part->batch_size > vestrel::kMaxExportBatches ||
               part->batch_index >= (part->batch_size == 0 ? 1 : part->batch_size))) {
    __builtin_trap();
  }
  return 0;
}
