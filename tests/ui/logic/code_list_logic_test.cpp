/*
 * Tests the pure logic behind the code list: display and avatar text, code formatting and spoken
 * labels, countdown timing, keyboard moves and the searched, sorted and sectioned list with its
 * cache. Accounts are built by a local helper that sets only the last id byte, so rows can be
 * named by a small number and matched with id(). Most tests are tables of input and expected
 * output, and each failing row streams its inputs so it names itself. The cache test depends on
 * call order: it changes the account map between get calls to show when the kept order is reused
 * and when it is rebuilt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "core/otp/account.hpp"
#include "ui/codes/account_text.hpp"
#include "ui/codes/code_list_model.hpp"
#include "ui/codes/code_timing.hpp"
#include "ui/codes/list_keys.hpp"
#include "ui/codes/list_order.hpp"

namespace vestrel::ui {
namespace {

// Sets only the last id byte, so accounts made with different id numbers differ and tests can
// refer to them through id() with the same number.
Account account(std::string issuer, std::string label, bool favorite = false, std::uint8_t id = 0) {
  Account a;
  a.id.bytes[15] = id;
  a.issuer = std::move(issuer);
  a.label = std::move(label);
  a.favorite = favorite;
  return a;
}

// Gives the same id that account() sets for the same number, so expected selections and orders can
// be written without an Account at hand.
Uuid id(std::uint8_t n) {
  Uuid u;
  u.bytes[15] = n;
  return u;
}

// The rows show how the name is joined: "issuer (label)" when both are present, otherwise
// whichever is present. Whitespace counts as content, so an issuer of one space still takes the
// parenthesised form.
TEST(DisplayName, UsesTheTextsAsStored) {
  const struct {
    const char* issuer;
    const char* label;
    const char* name;
  } cases[] = {
      {"GitHub", "bob@example.com", "GitHub (bob@example.com)"},
      {"GitHub", "", "GitHub"},
      {"", "bob", "bob"},
      {"", "", ""},
      {" ", "bob", "  (bob)"},  // a space is not empty: no trimming
      {"GitHub", " ", "GitHub ( )"},
  };
  for (const auto& c : cases) EXPECT_EQ(account(c.issuer, c.label).display_name(), c.name) << c.issuer << "|" << c.label;
}

// Per the rows, the avatar is the issuer's first letter or number, upper-cased with full case
// mapping (ß gives "SS"). If the issuer has none, the label's first is used. If neither has one,
// the result is a bullet. Marks, invisible fillers, joiners and emoji are passed over.
TEST(AvatarText, FirstLetterOrDigitInUpperCase) {
  const struct {
    const char* issuer;
    const char* label;
    const char* avatar;
  } cases[] = {
      {".acme", "bob", "A"},
      {"...", "bob", "B"},             // no letter in the issuer: the label's
      {"\u00DFeta", "", "SS"},         // full upper-case mapping
      {"\u0301x", "", "X"},            // a leading combining mark is skipped
      {"\u0345a", "", "A"},            // also one with the Alphabetic property
      {"3com", "", "3"},
      {"\u00BDx", "", "\u00BD"},       // No (other number) counts
      {"\u2167", "", "\u2167"},        // Nl (Roman numeral eight)
      {"\u00E9lan", "", "\u00C9"},
      {"", "", "\u2022"},
      {"!!", "??", "\u2022"},
      {"\xFF" "a", "", "A"},           // ill-formed bytes are not letters
      // The first character that is drawn: the Hangul fillers are letters that never are.
      {"\u3164Kakao", "", "K"},
      {"\u115F\u1160\uFFA0", "naver", "N"},
      {"\u2800bob", "", "B"},           // the Braille blank is no letter
      {"\u17B4\u1780", "", "\u1780"},    // nor is the Khmer inherent vowel
      {"\u200D\U0001F468", "bob", "B"},  // nor a joiner or an emoji
  };
  for (const auto& c : cases) EXPECT_EQ(avatar_text(c.issuer, c.label), c.avatar) << c.issuer << "|" << c.label;
}

// The code is split at its midpoint: six digits give 3+3 and eight give 4+4. The spoken label is
// the display name, a colon, the split code and the copy prompt. An empty name still keeps the
// colon.
TEST(CodeText, HalvesAndAccessibleLabel) {
  EXPECT_EQ(code_in_halves("123456"), "123 456");
  EXPECT_EQ(code_in_halves("12345678"), "1234 5678");
  EXPECT_EQ(code_row_accessible_label(account("GitHub", "bob"), "123456"), "GitHub (bob): 123 456. Clique para copiar.");
  EXPECT_EQ(code_row_accessible_label(account("", ""), "12345678"), ": 1234 5678. Clique para copiar.");
}

// The rows trace remaining = period − (now mod period) with a floored modulo. 1'700'000'010 is a
// multiple of 30, so .8 later leaves 29.2. −1 with period 30 leaves 1.0. Infinity, like NaN, gives
// the whole period.
TEST(CodeTiming, RemainingTimeAtBoundariesAndWithABrokenClock) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double now;
    std::uint32_t period;
    double remaining;
  } cases[] = {
      {0.0, 30, 30.0},
      {1'700'000'010.0, 30, 30.0},  // the first instant of a period: the whole period
      {1'700'000'010.8, 30, 29.2},
      {1'700'000'039.99, 30, 0.01},
      {59.5, 60, 0.5},
      {nan, 30, 30.0},  // as the code: a clock that is not a number reads as 0
      {inf, 30, 30.0},
      {-1.0, 30, 1.0},
      {10.25, 0, 0.75},  // period 0 counts as 1
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(remaining_seconds(c.now, c.period), c.remaining, 1e-5) << c.now << " / " << c.period;
  }
  // code_second floors (−0.5 gives −1), reads NaN as 0 and saturates at the int64 bounds instead
  // of overflowing.
  EXPECT_EQ(code_second(nan), 0);
  EXPECT_EQ(code_second(1.9), 1);
  EXPECT_EQ(code_second(-0.5), -1);
  EXPECT_EQ(code_second(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(code_second(-1e300), std::numeric_limits<std::int64_t>::min());

  // The tooltip rounds the remaining time up: 29.2 shows 30 s and 0.3 shows 1 s, so it never reads
  // 0 s.
  EXPECT_EQ(code_row_tooltip(29.2), "Clique para copiar · troca em 30 s");
  EXPECT_EQ(code_row_tooltip(0.3), "Clique para copiar · troca em 1 s");
  EXPECT_EQ(code_row_tooltip(30.0), "Clique para copiar · troca em 30 s");
  EXPECT_EQ(code_row_tooltip(remaining_seconds(nan, 30)), "Clique para copiar · troca em 30 s");

  // Sweep is 2π × remaining / period, capped at a full circle: 15 of 30 gives π, 45 of 30 still
  // gives 2π, and NaN gives 0.
  EXPECT_FLOAT_EQ(ring_sweep(15.0, 30), static_cast<float>(std::numbers::pi));
  EXPECT_FLOAT_EQ(ring_sweep(30.0, 30), static_cast<float>(2.0 * std::numbers::pi));
  EXPECT_FLOAT_EQ(ring_sweep(45.0, 30), static_cast<float>(2.0 * std::numbers::pi));
  EXPECT_FLOAT_EQ(ring_sweep(nan, 30), 0.0f);

  using namespace std::chrono_literals;
  // The copied mark lasts just under 1.4 s: shown at 1390 ms, gone at 1400 ms. A copy instant
  // later than now counts as just copied.
  const auto t = std::chrono::steady_clock::now();
  EXPECT_TRUE(copied_mark_shown(t, t + 1390ms));
  EXPECT_FALSE(copied_mark_shown(t, t + 1400ms));
  EXPECT_TRUE(copied_mark_shown(t + 5s, t)) << "an instant ahead counts as just copied";
  // Instants before the epoch clamp to 0. Fractions are kept, so 1500 ms reads as 1.5.
  EXPECT_EQ(unix_seconds(std::chrono::system_clock::time_point{} - 5s), 0.0);
  EXPECT_DOUBLE_EQ(unix_seconds(std::chrono::system_clock::time_point{} + 1500ms), 1.5);
}

// Up and down move within the visible order and stop at either end. With no selection, or one not
// visible, the first row is chosen. When both are pressed, each is taken from the starting row and
// up wins. Enter copies a visible selection. With nothing selected, enter copies the first row
// only when a search is typed or just one row is shown. An open sheet ignores keys, and an empty
// list clears the selection.
TEST(ListKeys, ArrowsAndEnter) {
  const std::vector<Uuid> three{id(1), id(2), id(3)};
  const std::vector<Uuid> one{id(1)};
  const std::vector<Uuid> none;
  // after is the selection expected once the keys are applied; copy is the id expected to be
  // copied, empty for none.
  const struct {
    const char* name;
    const std::vector<Uuid>* visible;
    std::optional<Uuid> selected;
    ListKeyPresses keys;
    bool search_typed;
    bool sheet_open;
    std::optional<Uuid> after;
    std::optional<Uuid> copy;
  } cases[] = {
      {"down from none", &three, {}, {.down = true}, false, false, id(1), {}},
      {"down", &three, id(1), {.down = true}, false, false, id(2), {}},
      {"down on the last", &three, id(3), {.down = true}, false, false, id(3), {}},
      {"up from none", &three, {}, {.up = true}, false, false, id(1), {}},
      {"up on the first", &three, id(1), {.up = true}, false, false, id(1), {}},
      {"up", &three, id(3), {.up = true}, false, false, id(2), {}},
      {"up applied last, from the same row", &three, id(2), {.down = true, .up = true}, false, false, id(1), {}},
      {"enter copies the selection", &three, id(2), {.enter = true}, false, false, id(2), id(2)},
      {"down then enter", &three, {}, {.down = true, .enter = true}, false, false, id(1), id(1)},
      {"enter, several rows, no search", &three, {}, {.enter = true}, false, false, {}, {}},
      {"enter with a search typed", &three, {}, {.enter = true}, true, false, {}, id(1)},
      {"enter on the only row", &one, {}, {.enter = true}, false, false, {}, id(1)},
      {"a hidden selection is not copied", &three, id(9), {.enter = true}, true, false, id(9), {}},
      {"down from a hidden selection starts over", &three, id(9), {.down = true}, false, false, id(1), {}},
      {"a sheet leaves the keys alone", &three, id(1), {.down = true, .enter = true}, true, true, id(1), {}},
      {"an empty list clears, sheet or not", &none, id(1), {}, false, true, {}, {}},
  };
  for (const auto& c : cases) {
    const ListKeyOutcome out = apply_list_keys(*c.visible, c.selected, c.keys, c.search_typed, c.sheet_open);
    EXPECT_EQ(out.selected, c.after) << c.name;
    EXPECT_EQ(out.copy, c.copy) << c.name;
  }
}

// Favourites and others are each in natural order ("Conta 2" before "Conta 10"). The search is
// trimmed and folded, then matched against issuer and label but not sites. A blank or all-space
// search keeps every account.
TEST(CodeListModel, SearchOrderAndSections) {
  std::unordered_map<Uuid, Account, UuidHash> accounts;
  // Keyed by id, so every account below needs its own id number or emplace would drop it.
  auto add = [&](Account a) { accounts.emplace(a.id, std::move(a)); };
  add(account("Conta 10", "", false, 1));
  add(account("Conta 2", "", false, 2));
  add(account("São Paulo", "ana", true, 3));
  add(account("Banco", "pedro@exemplo.com", false, 4));
  Account with_site = account("Loja", "", false, 5);
  with_site.domains = {"exemplo.org"};
  add(with_site);

  // Reduces a section to its issuers so expectations read as names.
  auto names = [](const std::vector<const Account*>& v) {
    std::vector<std::string> out;
    for (const Account* a : v) out.push_back(a->issuer);
    return out;
  };
  const struct {
    const char* search;
    std::vector<std::string> favorites;
    std::vector<std::string> others;
  } cases[] = {
      {"", {"São Paulo"}, {"Banco", "Conta 2", "Conta 10", "Loja"}},
      {"   ", {"São Paulo"}, {"Banco", "Conta 2", "Conta 10", "Loja"}},  // only spaces: everything
      {"  SAO ", {"São Paulo"}, {}},                                       // trimmed, folded
      {"conta", {}, {"Conta 2", "Conta 10"}},
      {"PEDRO", {}, {"Banco"}},  // the label is searched too
      {"exemplo.org", {}, {}},   // sites are not
      {"zzz", {}, {}},
  };
  for (const auto& c : cases) {
    const CodeList list = build_code_list(accounts, c.search);
    EXPECT_EQ(names(list.favorites), c.favorites) << '"' << c.search << '"';
    EXPECT_EQ(names(list.others), c.others) << '"' << c.search << '"';
  }
}

// The list is folded and sorted once per revision of the accounts and filtered once per search
// text; a frame with neither changed gets the list as it was.
TEST(CodeListModel, CacheFollowsTheRevisionAndTheSearch) {
  std::unordered_map<Uuid, Account, UuidHash> accounts;
  auto add = [&](Account a) { accounts.emplace(a.id, std::move(a)); };
  add(account("Beta", "", false, 1));
  add(account("Alfa", "", false, 2));
  add(account("Gama", "ana", true, 3));
  auto names = [](const CodeList& list) {
    std::vector<std::string> out;
    for (const Account* a : list.favorites) out.push_back("*" + a->issuer);
    for (const Account* a : list.others) out.push_back(a->issuer);
    return out;
  };
  using Names = std::vector<std::string>;

  // The first get with revision 1 sorts: the favourite comes first, then the others by name.
  // visible_order is filled by get and follows that list.
  CodeListCache cache;
  EXPECT_EQ(names(cache.get(accounts, 1, "")), (Names{"*Gama", "Alfa", "Beta"}));
  EXPECT_EQ(cache.visible_order(), (std::vector<Uuid>{id(3), id(2), id(1)}));
  // Changed behind the same revision: the kept order stands (nothing was sorted again).
  accounts.at(id(2)).issuer = "Zeta";
  EXPECT_EQ(names(cache.get(accounts, 1, "")), (Names{"*Gama", "Zeta", "Beta"}));
  // A new revision sorts again; a new search filters the new order.
  EXPECT_EQ(names(cache.get(accounts, 2, "")), (Names{"*Gama", "Beta", "Zeta"}));
  // A new search over the same revision filters the kept order. " ZE" is trimmed and matched
  // case-insensitively, leaving only Zeta, and visible_order shrinks with it.
  EXPECT_EQ(names(cache.get(accounts, 2, " ZE")), (Names{"Zeta"}));
  EXPECT_EQ(cache.visible_order(), (std::vector<Uuid>{id(2)}));
  accounts.at(id(1)).favorite = true;
  // The favourite change comes with a new revision, so it is picked up. Beta joins the favourites
  // and the list is sorted again, and "a" matches all three names.
  EXPECT_EQ(names(cache.get(accounts, 3, "a")), (Names{"*Beta", "*Gama", "Zeta"}));
  // An account gone without a new revision is never handed out.
  accounts.erase(id(3));
  EXPECT_EQ(names(cache.get(accounts, 3, "a")), (Names{"*Beta", "Zeta"}));
  // Forgotten on lock: the next list is made afresh, whatever the revision.
  cache.clear();
  EXPECT_TRUE(cache.visible_order().empty());
  // With nothing kept after clear, revision 3 no longer stands for the old order, so the rename
  // back to Alfa shows at once.
  accounts.at(id(2)).issuer = "Alfa";
  EXPECT_EQ(names(cache.get(accounts, 3, "a")), (Names{"*Beta", "Alfa"}));
}

// Checks on 200 random accounts that comparing the precomputed keys agrees with comparing the
// accounts, over all 40 000 ordered pairs. The words are near-duplicates under case, accents,
// leading zeros and ß/ss to reach ties, and the fixed seed makes every run the same. ASSERT stops
// at the first disagreement.
TEST(CodeListModel, KeyedOrderMatchesTheAccountOrder) {
  std::mt19937 random(17);
  const std::vector<std::string> words{"", "a", "A", "á", "Conta 2", "Conta 10", "conta 02", "b1", "B01", "ß", "ss"};
  std::vector<Account> accounts;
  for (int i = 0; i < 200; ++i) {
    Account a = account(words[random() % words.size()], words[random() % words.size()]);
    // Random id bytes make the last tie-break differ between accounts whose texts are equal.
    for (auto& b : a.id.bytes) b = static_cast<std::uint8_t>(random());
    accounts.push_back(std::move(a));
  }
  std::vector<AccountListKey> keys;
  // Each key points back to its account, so the accounts vector must not grow after this point.
  for (const Account& a : accounts) keys.push_back(make_list_key(a));
  for (const auto& x : keys) {
    for (const auto& y : keys) {
      ASSERT_EQ(compare_list_keys(x, y), compare_accounts_for_list(*x.account, *y.account));
    }
  }
}

}  // namespace
}  // namespace vestrel::ui
