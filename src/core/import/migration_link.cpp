#include "core/import/migration_link.hpp"

#include <algorithm>
#include <string>

#include "base/wipe.hpp"
#include "core/encoding/base64.hpp"
#include "core/import/proto_reader.hpp"
#include "core/import/link_text.hpp"
#include "core/text/utf8.hpp"
#include "base/try.hpp"

namespace vestrel {
namespace {

constexpr auto kUnreadable = ScanTextError::UnreadableExport;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Code 2 gives eight digits, any other six; parse_otp_parameters has already refused codes above
// 2.
std::uint32_t digits_from_code(std::uint64_t code) { return code == 2 ? 8 : 6; }

// Codes 0 and 1 give SHA-1.
OtpAlgorithm algorithm_from_code(std::uint64_t code) {
  switch (code) {
    case 2: return OtpAlgorithm::Sha256;
    case 3: return OtpAlgorithm::Sha512;
    default: return OtpAlgorithm::Sha1;
  }
}

// The name drops a leading "Issuer:" only when it repeats the entry's own issuer exactly.
std::string label_from_name(std::string_view issuer, std::string_view name) {
  // With issuer "Bank", the name "Bank: alice" gives "alice", while "Other: alice" is kept whole.
  if (!issuer.empty()) {
    const auto colon = name.find(':');
    if (colon != std::string_view::npos && trim_unicode_white_space(name.substr(0, colon)) == issuer) {
      return std::string(trim_unicode_white_space(name.substr(colon + 1)));
    }
  }
  return std::string(name);
}

[[nodiscard]] std::expected<MigrationPart, ScanTextError> read_batch(std::span<const std::uint8_t> payload) {
  MigrationPart part;
  ProtoReader reader{payload};
  while (!reader.at_end()) {
    const auto tag = proto_read_tag(reader);
    if (!tag) return std::unexpected(kUnreadable);
    if (tag->field_number == 1 && tag->wire_type == WireType::LengthDelimited) {
      const auto entry = proto_read_bytes(reader);
      if (!entry) return std::unexpected(kUnreadable);
      auto draft = VESTREL_TRY(parse_otp_parameters(*entry));
      // An entry that parses but gives no draft is counted in skipped rather than refusing the
      // batch.
      if (draft) {
        part.drafts.push_back(std::move(*draft));
      } else {
        ++part.skipped;
      }
    } else if ((tag->field_number == 3 || tag->field_number == 4) && tag->wire_type == WireType::Varint) {
      const auto value = proto_read_varint(reader);
      if (!value) return std::unexpected(kUnreadable);
      (tag->field_number == 3 ? part.batch_size : part.batch_index) = *value;
    } else if (!proto_skip_field(reader, tag->wire_type)) {
      return std::unexpected(kUnreadable);
    }
  }
  // A size of 0 counts as 1, so index 0 is then allowed; a size of 3 allows indices 0 to 2.
  const bool index_in_range = part.batch_index < std::max<std::uint64_t>(part.batch_size, 1);
  if (part.batch_size > kMaxExportBatches || !index_in_range) return std::unexpected(kUnreadable);
  return part;
}

}  // namespace

// Splits at "&" and returns the still-encoded value of the first piece named "data". Pieces
// without "=" are passed over, and an empty query gives none.
std::optional<std::string_view> find_data_query_param(std::string_view query) {
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto equals = piece.find('=');
    if (equals != std::string_view::npos && piece.substr(0, equals) == "data") return piece.substr(equals + 1);
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::optional<SecretBytes> decode_base64_lenient(std::string_view text) {
  // Room for the padding from the start: growing the copy would free a block holding the payload.
  std::string standard;
  standard.reserve(text.size() + 3);
  standard.assign(text);
  for (char& c : standard) {
    // Maps the URL-safe characters to the standard alphabet, so either form decodes.
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (standard.size() % 4 != 0) standard += '=';
  auto decoded = base64_decode_strict(standard);
  wipe_string(standard);
  if (!decoded) return std::nullopt;
  // The secret is copied into SecretBytes, then the plain decoded vector is wiped.
  SecretBytes bytes = secret_bytes_from(*decoded);
  wipe_elements(*decoded);
  return bytes;
}

// Fields 1 to 3 are read as bytes and 4 to 6 as varints. A field with another number or wire type
// is skipped, and a repeated field keeps its last value.
std::expected<std::optional<AccountDraft>, ScanTextError> parse_otp_parameters(std::span<const std::uint8_t> entry) {
  std::span<const std::uint8_t> secret;
  std::string name;
  std::string issuer;
  std::uint64_t algorithm_code = 0;
  std::uint64_t digits_code = 0;
  std::uint64_t type_code = 0;

  ProtoReader reader{entry};
  while (!reader.at_end()) {
    const auto tag = proto_read_tag(reader);
    if (!tag) return std::unexpected(kUnreadable);
    const bool is_bytes = tag->wire_type == WireType::LengthDelimited;
    const bool is_varint = tag->wire_type == WireType::Varint;
    if (is_bytes && tag->field_number >= 1 && tag->field_number <= 3) {
      const auto value = proto_read_bytes(reader);
      if (!value) return std::unexpected(kUnreadable);
      // The secret stays a view into `entry` until it is copied, so `entry` must outlive this
      // call.
      if (tag->field_number == 1) secret = *value;
      if (tag->field_number == 2) name = decode_utf8_lossy(as_text(*value));
      if (tag->field_number == 3) issuer = decode_utf8_lossy(as_text(*value));
    } else if (is_varint && tag->field_number >= 4 && tag->field_number <= 6) {
      const auto value = proto_read_varint(reader);
      if (!value) return std::unexpected(kUnreadable);
      if (tag->field_number == 4) algorithm_code = *value;
      if (tag->field_number == 5) digits_code = *value;
      if (tag->field_number == 6) type_code = *value;
    } else if (!proto_skip_field(reader, tag->wire_type)) {
      return std::unexpected(kUnreadable);
    }
  }
  // Type code 1, an empty secret, or an unknown algorithm or digits code gives an empty optional,
  // which read_batch counts as skipped.
  if (type_code == 1 || secret.empty() || algorithm_code > 3 || digits_code > 2) {
    return std::optional<AccountDraft>{};
  }

  AccountDraft draft;
  draft.issuer = std::string(trim_unicode_white_space(issuer));
  draft.label = label_from_name(draft.issuer, trim_unicode_white_space(name));
  draft.secret = secret_bytes_from(secret);
  draft.digits = digits_from_code(digits_code);
  // None of the fields read carries a period, so every draft gets 30.
  draft.period = 30;
  draft.algorithm = algorithm_from_code(algorithm_code);
  return std::optional<AccountDraft>{std::move(draft)};
}

std::expected<MigrationPart, ScanTextError> read_migration_link(std::string_view text) {
  const auto split = split_scheme(text);
  // The scheme is lower-cased first, so "OTPAUTH-MIGRATION:" matches too.
  if (!split || split->first != "otpauth-migration") return std::unexpected(ScanTextError::NotTwoFactor);
  std::string_view rest = split->second;
  if (!rest.starts_with("//")) return std::unexpected(ScanTextError::NotTwoFactor);
  rest.remove_prefix(2);

  const auto question = rest.find('?');
  std::string_view host = rest.substr(0, question);
  const std::string_view query = question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
  while (host.ends_with('/')) host.remove_suffix(1);
  if (ascii_lower(host) != "offline") return std::unexpected(ScanTextError::NotTwoFactor);

  const auto data = find_data_query_param(query);
  if (!data) return std::unexpected(kUnreadable);
  std::string value = percent_decode(*data);
  if (value.empty()) return std::unexpected(kUnreadable);
  const auto payload = decode_base64_lenient(value);
  // The percent-decoded text is wiped whether or not base64 decoding succeeded.
  wipe_string(value);
  if (!payload) return std::unexpected(kUnreadable);
  return read_batch(*payload);
}

}  // namespace vestrel
