/*
 * Tests the helpers that fold, read and order the text used to search and sort the code list.
 * fold_for_match prepares text for matching. natural_cmp gives a human order with digit runs, and
 * take_digit_run reads those runs through a CharReader. compare_accounts_for_list sorts whole
 * accounts.
 */
#include "ui/codes/list_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/otp/account.hpp"

namespace vestrel::ui {
namespace {

// The rows show canonical decomposition with marks dropped and simple lower-casing. There is no
// compatibility mapping, so the fi ligature and full-width letters stay as they are, and a Hangul
// syllable becomes its jamo.
TEST(FoldForMatch, RemovesMarksAndLowerCases) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"São Paulo", "sao paulo"},
      {"ÇA", "ca"},
      {"\u1E9E", "\u00DF"},                 // capital sharp s
      {"\uFB01", "\uFB01"},                 // ligature: no compatibility mapping
      {"\uFF21\uFF22", "\uFF41\uFF42"},     // full-width letters stay full-width
      {"\u03A3\u039F\u03A3", "\u03C3\u03BF\u03C3"},  // capital sigma is always the medial one
      {"\u0130", "i"},                      // I with dot: decomposed, the dot dropped
      {"\uD55C", "\u1112\u1161\u11AB"},     // Hangul syllable into jamo
      {"", ""},
      {"\u0301\u0308\u20DD", ""},           // marks only
      {"Éclair", "eclair"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_for_match(c.in), c.out) << c.in;
}

// ASCII digit runs compare by value at any length, so 30-digit numbers order correctly. Text
// compares folded first, and when that ties the raw bytes decide, so "Google" < "google" and
// "eclair" < "Éclair". A prefix sorts before its extensions.
TEST(NaturalCmp, OrdersLikeAPerson) {
  const struct {
    std::string a;
    std::string b;
  } less[] = {
      {"Conta 2", "Conta 10"},
      {"a9", "a10"},
      {"x2y", "x10a"},
      {"a07", "a7"},    // equal keys: bytes decide, "0" < "7"
      {"a0", "a00"},
      {"Google", "google"},
      {"eclair", "Éclair"},
      {"Éclair", "Figma"},
      {"âmbito", "Zoom"},
      {"", "a"},
      {"Banco", "Banco 1"},
      {"9", "a"},  // digit against letter: by code point
      {"123456789012345678901234567890", "1234567890123456789012345678901"},
      {"99999999999999999999999999999", "100000000000000000000000000000"},
      {"\u0660", "\u0661"},  // Arabic-Indic digits are plain characters
  };
  for (const auto& c : less) {
    EXPECT_EQ(natural_cmp(c.a, c.b), std::strong_ordering::less) << c.a << " < " << c.b;
    EXPECT_EQ(natural_cmp(c.b, c.a), std::strong_ordering::greater) << c.b << " > " << c.a;
  }
  EXPECT_EQ(natural_cmp("Conta 2", "Conta 2"), std::strong_ordering::equal);
  EXPECT_EQ(natural_cmp("", ""), std::strong_ordering::equal);
}

// A run takes ASCII digits and leaves the reader on the first other character. Called there, it
// returns empty without advancing, so position stays at 4.
TEST(TakeDigitRun, StopsAtTheFirstNonDigit) {
  const std::u32string text = U"0042x7";
  CharReader reader(text);
  EXPECT_EQ(take_digit_run(reader), U"0042");
  EXPECT_EQ(reader.peek(), U'x');
  EXPECT_EQ(take_digit_run(reader), U"");
  EXPECT_EQ(reader.position(), 4u);
  reader.advance();
  EXPECT_EQ(take_digit_run(reader), U"7");
  EXPECT_TRUE(reader.at_end());
}

// Dereferences the parse result, so each id string passed below must be a valid one.
Account account(std::string issuer, std::string label, std::string_view id) {
  Account a;
  a.issuer = std::move(issuer);
  a.label = std::move(label);
  a.id = *Uuid::parse(id);
  return a;
}

// Accounts are ordered by issuer (empty first), then label, then id as the last tie-break, so the
// two identical Éclair rows order by their final id digit.
TEST(CompareAccountsForList, IssuerThenLabelThenId) {
  const std::vector<Account> expected = {
      account("", "alpha", "00000000-0000-4000-8000-000000000009"),
      account("", "beta", "00000000-0000-4000-8000-000000000001"),
      account("Banco", "", "00000000-0000-4000-8000-000000000005"),
      account("Banco 2", "x", "00000000-0000-4000-8000-000000000002"),
      account("banco 10", "a", "00000000-0000-4000-8000-000000000003"),
      account("Éclair", "same", "00000000-0000-4000-8000-00000000000a"),
      account("Éclair", "same", "00000000-0000-4000-8000-00000000000b"),
      account("Figma", "", "00000000-0000-4000-8000-000000000004"),
  };
  // Reversing and then rotating by three gives an input that is neither sorted nor reversed. Equal
  // rows appear, so the result checks that the comparator separates them by id rather than relying
  // on stability.
  std::vector<Account> shuffled(expected.rbegin(), expected.rend());
  std::rotate(shuffled.begin(), shuffled.begin() + 3, shuffled.end());
  std::stable_sort(shuffled.begin(), shuffled.end(), compare_accounts_for_list);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(shuffled[i].id, expected[i].id) << "position " << i;
  }
}

}  // namespace
}  // namespace vestrel::ui
