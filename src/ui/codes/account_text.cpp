#include "ui/codes/account_text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <optional>

#include "core/otp/account.hpp"
#include "core/text/utf8.hpp"
#include "ui/toolkit/invisible_chars.hpp"

namespace vestrel::ui {
namespace {

bool is_avatar_character(char32_t c) {
  // A letter that is never drawn (the Hangul fillers) would leave the avatar empty.
  if (draws_nothing(c)) return false;
  const auto category = u_charType(static_cast<UChar32>(c));
  // A combining mark cannot stand alone in the avatar, even one with the Alphabetic property.
  if (category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK || category == U_ENCLOSING_MARK) {
    return false;
  }
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || category == U_DECIMAL_DIGIT_NUMBER ||
         category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

std::optional<char32_t> first_avatar_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = next_code_point(text, pos);
    if (c && is_avatar_character(*c)) return *c;
  }
  return std::nullopt;
}

// The full default upper-case mapping of one character (root locale, no context).
std::string upper(char32_t c) {
  UChar in[2];
  int32_t in_length = 0;
  U16_APPEND_UNSAFE(in, in_length, static_cast<UChar32>(c));
  UChar mapped[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToUpper(mapped, 8, in, in_length, "", &status);
  std::string out;
  if (U_FAILURE(status) || length > 8) {
    append_utf8(out, c);
    return out;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 u;
    U16_NEXT(mapped, i, length, u);
    append_utf8(out, static_cast<char32_t>(u));
  }
  return out;
}

}  // namespace

std::string avatar_text(std::string_view issuer, std::string_view label) {
  auto c = first_avatar_character(issuer);
  if (!c) c = first_avatar_character(label);
  return c ? upper(*c) : std::string("•");
}

std::string code_in_halves(std::string_view code) {
  const std::size_t half = code.size() / 2;
  std::string out(code.substr(0, half));
  out += ' ';
  out += code.substr(half);
  return out;
}

std::string code_row_accessible_label(const Account& account, std::string_view code) {
  return account.display_name() + ": " + code_in_halves(code) + ". Clique para copiar.";
}

}  // namespace vestrel::ui
