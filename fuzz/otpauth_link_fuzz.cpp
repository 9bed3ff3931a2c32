// Scanned texts: one whole input as an "otpauth" link, then its lines as one read of the add sheet
// (links and export batches alike), twice, against a vault holding one account.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/scan_ingest.hpp"
#include "core/import/link_text.hpp"
#include "core/import/totp_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vestrel::parse_totp_link(text);
  (void)vestrel::percent_decode(text);

  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  vestrel::VaultModel vault;
  vault.accounts[vestrel::Uuid{}].secret = {'a', 'b', 'c'};
  vestrel::AddSheetIngest sheet;
  sheet.ingest_scanned_texts(&vault, lines, "nothing found");
  sheet.ingest_scanned_texts(nullptr, lines, "nothing found");
  if (sheet.pending && sheet.batch) __builtin_trap();  // only one outcome may stay set
  return 0;
}
