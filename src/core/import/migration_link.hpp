#pragma once
// "otpauth-migration://offline?data=..." links: one batch of an account export, its accounts in a
// Protocol Buffers message written as Base64. This program only reads the format.
//
// Batch message: field 1 (length-delimited, repeated) an account entry; field 3 (varint) the number
// of batches of the export; field 4 (varint) the index of this batch. Account entry: 1 secret bytes,
// 2 name, 3 issuer, 4 algorithm code (0 and 1 SHA-1, 2 SHA-256, 3 SHA-512), 5 digit-count code (0 and
// 1 six, 2 eight), 6 type code (1 counter-based). Other fields, or known fields with another wire
// type, are skipped; a field given twice keeps its last value.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/secret_bytes.hpp"
#include "core/otp/account.hpp"
#include "core/import/scan_text_error.hpp"

namespace vestrel {

// The largest number of batches an export may declare.
inline constexpr std::uint64_t kMaxExportBatches = 100;

struct MigrationPart {
  std::vector<AccountDraft> drafts;  // the usable entries, in their order
  std::uint64_t skipped = 0;         // counter-based, empty secret, or algorithm/digit code out of range
  std::uint64_t batch_index = 0;
  std::uint64_t batch_size = 0;

  bool operator==(const MigrationPart&) const = default;
};

// NotTwoFactor when the scheme, the "//" or the host "offline" is wrong; UnreadableExport for any
// fault of the payload, and then nothing of the batch is kept.
[[nodiscard]] std::expected<MigrationPart, ScanTextError> read_migration_link(std::string_view text);

// The value of the first "&"-separated piece whose text before its first "=" is exactly "data".
std::optional<std::string_view> find_data_query_param(std::string_view query);

// URL-safe letters ("-", "_") taken as standard ones and missing "=" padding added; then strict
// standard Base64 (canonical padding, zero trailing bits, no white space).
std::optional<SecretBytes> decode_base64_lenient(std::string_view text);

// One account entry: a draft, none for an entry left out (counted as skipped), or UnreadableExport.
[[nodiscard]] std::expected<std::optional<AccountDraft>, ScanTextError> parse_otp_parameters(std::span<const std::uint8_t> entry);

}  // namespace vestrel
