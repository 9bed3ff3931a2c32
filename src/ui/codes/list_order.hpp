#pragma once
// The code list's fixed order and its search key: accents and case folded away, digit runs read
// as numbers ("Conta 2" before "Conta 10"), ties broken by the exact bytes and then the id.
#include <compare>
#include <string>
#include <string_view>

namespace vestrel {
struct Account;
}

namespace vestrel::ui {

// The comparison key of a text: canonical decomposition (NFD, no compatibility mappings), every
// combining mark (Mn, Mc, Me) dropped, then each character's full default lower-case mapping,
// one character at a time (no language or context rules). Valid UTF-8 in, UTF-8 out.
[[nodiscard]] std::string fold_for_match(std::string_view text);

// Reads characters with one character of look-ahead.
class CharReader {
 public:
  explicit CharReader(std::u32string_view text) : text_(text) {}
  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  [[nodiscard]] char32_t peek() const { return text_[pos_]; }  // only when !at_end()
  void advance() { ++pos_; }
  [[nodiscard]] std::size_t position() const { return pos_; }

 private:
  std::u32string_view text_;
  std::size_t pos_ = 0;
};

// The run of ASCII digits at the reader's position (possibly empty); the reader is left on the
// first character after it.
[[nodiscard]] std::u32string take_digit_run(CharReader& reader);

// Orders by the folded keys, ASCII digit runs compared by value (any length, leading zeros not
// deciding); texts with equal keys fall back to their UTF-8 bytes, so only identical texts are
// equal.
[[nodiscard]] std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

// Less-than for the list: issuer, then label (both by natural_cmp), then the id's text.
[[nodiscard]] bool compare_accounts_for_list(const Account& a, const Account& b);

// An account with its folded issuer and label, made once so that sorting and searching a list
// fold each text once instead of once per comparison.
struct AccountListKey {
  const Account* account = nullptr;
  std::u32string issuer;  // fold_for_match of the issuer, as characters
  std::u32string label;
};
[[nodiscard]] AccountListKey make_list_key(const Account& account);
// The same order as compare_accounts_for_list.
[[nodiscard]] bool compare_list_keys(const AccountListKey& a, const AccountListKey& b);
// fold_for_match of `text`, as characters.
[[nodiscard]] std::u32string fold_to_chars(std::string_view text);

}  // namespace vestrel::ui
