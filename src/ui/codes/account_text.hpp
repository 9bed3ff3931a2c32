#pragma once
// How one account is named on screen: its one-line name, the letter of its avatar, its code in
// two halves and the description a screen reader gets for its row.
#include <string>
#include <string_view>

namespace vestrel {
struct Account;
}

namespace vestrel::ui {

// The avatar's text: the first letter or digit of the issuer (a character with the Alphabetic
// property or a Nd, Nl or No number that is not a combining mark and is drawn, so not the Hangul
// filler), else of the label, in upper case by the full default mapping (so "ß" gives "SS"); "•"
// when neither has one.
[[nodiscard]] std::string avatar_text(std::string_view issuer, std::string_view label);

// The code split at half its length and joined by one space: "123 456", "1234 5678".
[[nodiscard]] std::string code_in_halves(std::string_view code);

// "{display name}: {code in halves}. Clique para copiar."
[[nodiscard]] std::string code_row_accessible_label(const Account& account, std::string_view code);

}  // namespace vestrel::ui
