/*
 * Validates the account forms' texts. validate_issuer_label trims both names and bounds their
 * character counts. validate_domains takes the list parse_domains finds and checks its length and
 * each name's characters and labels with ICU properties. Each returns either the cleaned values or
 * one of the three fixed messages.
 */
#include "ui/forms/form_validation.hpp"

#include <unicode/uchar.h>

#include "core/import/site_list.hpp"
#include "core/text/utf8.hpp"

namespace vestrel::ui {
namespace {

constexpr std::size_t kMaxTextChars = 256;
constexpr std::size_t kMaxSites = 32;
constexpr std::size_t kMaxSiteChars = 253;

// Scalar values; an ill-formed byte sequence counts as one character.
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    (void)next_code_point(text, pos);
  }
  return count;
}

// Alphabetic covers letters of any script. The three number categories add digits such as
// Arabic-Indic ones, plus letter and other numbers.
bool is_site_char(char32_t c) {
  if (c == U'-') return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(static_cast<UChar32>(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_valid_site(std::string_view site) {
  // The length is counted in characters before any character is checked.
  if (count_chars(site) > kMaxSiteChars) return false;
  bool label_empty = true;
  // `label_empty` is true at the start and after each dot. A leading dot, "a..b" or a trailing dot
  // such as "example.com." fails, and so does an empty site. Ill-formed UTF-8 fails at once.
  for (std::size_t pos = 0; pos < site.size();) {
    const auto c = next_code_point(site, pos);
    if (!c) return false;
    if (*c == U'.') {
      if (label_empty) return false;
      label_empty = true;
      continue;
    }
    if (!is_site_char(*c)) return false;
    label_empty = false;
  }
  return !label_empty;
}

}  // namespace

std::expected<IssuerLabel, std::string_view> validate_issuer_label(std::string_view issuer, std::string_view label) {
  const std::string_view trimmed_issuer = trim_unicode_white_space(issuer);
  const std::string_view trimmed_label = trim_unicode_white_space(label);
  // Only both names blank is refused; either one may be empty on its own.
  if (trimmed_issuer.empty() && trimmed_label.empty()) return std::unexpected(kIssuerOrLabelNeeded);
  if (count_chars(trimmed_issuer) > kMaxTextChars) return std::unexpected(kTextTooLong);
  if (count_chars(trimmed_label) > kMaxTextChars) return std::unexpected(kTextTooLong);
  return IssuerLabel{std::string(trimmed_issuer), std::string(trimmed_label)};
}

std::expected<std::vector<std::string>, std::string_view> validate_domains(std::string_view sites) {
  std::vector<std::string> list = parse_domains(sites);
  // A list that is too long fails before any single name is checked; an empty list passes.
  if (list.size() > kMaxSites) return std::unexpected(kCheckSites);
  for (const std::string& site : list) {
    if (!is_valid_site(site)) return std::unexpected(kCheckSites);
  }
  return list;
}

}  // namespace vestrel::ui
