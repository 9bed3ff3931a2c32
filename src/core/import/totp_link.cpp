/*
 * Turns an otpauth link into an AccountDraft. parse_totp_link checks the scheme and the totp type,
 * and read_parameters builds a map from decoded names to first values. read_secret, the algorithm
 * lookup and read_choice then pull the settings from that map in turn. The label is
 * percent-decoded and split at its first colon into issuer and account, and a non-blank issuer
 * parameter replaces the label's issuer. read_secret zero-fills the map's copy of the secret text,
 * so the secret is read from the map exactly once.
 */
#include "core/import/totp_link.hpp"

#include <map>
#include <optional>
#include <string>

#include "base/wipe.hpp"
#include "core/encoding/base32.hpp"
#include "core/import/link_text.hpp"
#include "core/text/case_mapping.hpp"
#include "core/text/utf8.hpp"
#include "base/try.hpp"

namespace vestrel {
namespace {

// Parameter name (lower-cased) to its first value, both percent-decoded.
using LinkParameters = std::map<std::string, std::string, std::less<>>;

// Splits at each "&" and ignores pieces with no "=", so "a&secret=X" keeps only secret.
// try_emplace keeps the first value of a repeated name, so "digits=8&DIGITS=6" reads as 8. An
// empty query gives one empty piece and an empty map.
LinkParameters read_parameters(std::string_view query) {
  LinkParameters parameters;
  while (true) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto equals = piece.find('=');
    if (equals != std::string_view::npos) {
      // Form encoding writes a space as "+" in names; values keep "+" (Base32 and issuers may hold it).
      std::string name(piece.substr(0, equals));
      for (char& c : name) {
        if (c == '+') c = ' ';
      }
      // Lower-casing after decoding lets a name written in upper case or with percent escapes
      // still match "secret". The value is decoded but keeps its case.
      parameters.try_emplace(to_lower_full(percent_decode(name)), percent_decode(piece.substr(equals + 1)));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return parameters;
}

// Null when the name is absent. The pointer stays valid only while the map is alive and that entry
// is not erased.
const std::string* find_parameter(const LinkParameters& parameters, std::string_view name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? nullptr : &found->second;
}

// An unsigned decimal number: an optional "+", then one or more ASCII digits, leading zeros allowed.
bool is_decimal_equal_to(std::string_view text, std::string_view wanted) {
  // "+0008" loses its "+", passes the digit check and is stripped to "8". A lone "+" ends up empty
  // and fails, and "-6" fails the digit check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text == wanted;
}

// `absent` is returned only when the name is missing. A present value that matches neither choice,
// including an empty one, gives nullopt. Comparing text rather than a parsed number cannot
// overflow, so "00000000000000000000008" still reads as 8.
std::optional<std::uint32_t> read_choice(const LinkParameters& parameters, std::string_view name,
                                         std::uint32_t absent, std::uint32_t first, std::uint32_t second) {
  const std::string* value = find_parameter(parameters, name);
  if (!value) return absent;
  for (std::uint32_t choice : {first, second}) {
    if (is_decimal_equal_to(*value, std::to_string(choice))) return choice;
  }
  return std::nullopt;
}

[[nodiscard]] std::expected<SecretBytes, ScanTextError> read_secret(LinkParameters& parameters) {
  const auto found = parameters.find("secret");
  // A missing or empty secret fails before any decoding.
  if (found == parameters.end() || found->second.empty()) return std::unexpected(ScanTextError::InvalidSecret);
  auto decoded = base32_decode(found->second);
  // The text copy is wiped whether or not decoding succeeded.
  wipe_string(found->second);
  if (!decoded || decoded->empty()) return std::unexpected(ScanTextError::InvalidSecret);
  SecretBytes secret = secret_bytes_from(*decoded);
  // The decoded buffer is wiped only after its bytes have been copied into SecretBytes.
  wipe_elements(*decoded);
  return secret;
}

}  // namespace

std::expected<AccountDraft, ScanTextError> parse_totp_link(std::string_view text) {
  const auto split = split_scheme(text);
  if (!split || split->first != "otpauth") return std::unexpected(ScanTextError::NotTwoFactor);
  std::string_view rest = split->second;
  if (!rest.starts_with("//")) return std::unexpected(ScanTextError::NotTwoFactor);
  rest.remove_prefix(2);

  const auto question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  std::string_view query = question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
  // With no "?" the query is empty, every parameter takes its default, and the secret check then
  // fails.
  query = query.substr(0, query.find('#'));  // a "#" in the path stays part of the label

  const auto slash = path.find('/');
  // The type is matched after ASCII lower-casing, so "TOTP" works. A path with no "/" has an empty
  // label, which gives an empty issuer and an empty account.
  const std::string type = ascii_lower(path.substr(0, slash));
  const std::string_view label_text = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  if (type == "hotp") return std::unexpected(ScanTextError::CounterBased);
  if (type != "totp") return std::unexpected(ScanTextError::NotTwoFactor);

  LinkParameters parameters = read_parameters(query);
  // The secret is checked before the other parameters, so a link whose secret and digits are both
  // bad reports InvalidSecret.
  auto secret = VESTREL_TRY(read_secret(parameters));

  OtpAlgorithm algorithm = OtpAlgorithm::Sha1;
  if (const std::string* name = find_parameter(parameters, "algorithm")) {
    // Upper-casing first makes the algorithm name case-insensitive.
    const auto parsed = parse_algorithm_name(to_upper_full(*name));
    if (!parsed) return std::unexpected(ScanTextError::UnsupportedParameters);
    algorithm = *parsed;
  }
  const auto digits = read_choice(parameters, "digits", 6, 6, 8);
  if (!digits) return std::unexpected(ScanTextError::UnsupportedParameters);
  const auto period = read_choice(parameters, "period", 30, 30, 60);
  if (!period) return std::unexpected(ScanTextError::UnsupportedParameters);

  // The label is decoded before it is split, so "Acme%3Aalice" names the issuer Acme.
  const std::string label = percent_decode(label_text);
  const auto colon = label.find(':');
  // Only the first colon splits: "A:b:c" gives issuer "A" and account "b:c".
  std::string_view issuer = colon == std::string::npos ? std::string_view{} : std::string_view(label).substr(0, colon);
  const std::string_view account =
      colon == std::string::npos ? std::string_view(label) : std::string_view(label).substr(colon + 1);
  if (const std::string* issuer_parameter = find_parameter(parameters, "issuer")) {
    // A parameter that trims to nothing leaves the label's issuer in place.
    const std::string_view trimmed = trim_unicode_white_space(*issuer_parameter);
    if (!trimmed.empty()) issuer = trimmed;
  }

  AccountDraft draft;
  draft.issuer = std::string(trim_unicode_white_space(issuer));
  draft.label = std::string(trim_unicode_white_space(account));
  draft.secret = std::move(secret);
  draft.digits = *digits;
  draft.period = *period;
  draft.algorithm = algorithm;
  return draft;
}

}  // namespace vestrel
