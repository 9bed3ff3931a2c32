/*
 * Checks account fields entered on this computer against the character limits, counting characters
 * with next_code_point so that byte length alone decides nothing.
 */
#include "core/vault/account_fields.hpp"

#include "core/text/utf8.hpp"

namespace vestrel {
namespace {

// Counts scalar values; each malformed sequence counts as one character.
bool at_most_chars(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return true;  // never more characters than bytes
  std::size_t count = 0;
  // The count stops once the limit is reached with bytes still left. For "abc" with limit 2, count
  // hits 2 at pos 2, so the result is false.
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    if (count == limit) return false;
    (void)next_code_point(text, pos);
  }
  return true;
}

}  // namespace

std::expected<void, SaveError> validate_account_fields(std::string_view issuer, std::string_view label,
                                                       const std::vector<std::string>& domains) {
  // The number of domains is checked before any domain's length is counted.
  if (!at_most_chars(issuer, kMaxIssuerChars) || !at_most_chars(label, kMaxLabelChars) ||
      domains.size() > kMaxDomains) {
    return std::unexpected(SaveError::InvalidFields);
  }
  for (const auto& domain : domains) {
    if (!at_most_chars(domain, kMaxDomainChars)) return std::unexpected(SaveError::InvalidFields);
  }
  return {};
}

}  // namespace vestrel
