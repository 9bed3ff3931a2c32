/*
 * Builds the code list's sort and search keys. fold_to_u32 decomposes text with ICU, drops
 * combining marks and lower-cases each character, with a direct path for pure ASCII.
 * natural_cmp_keys walks two folded keys with CharReader: it compares ASCII digit runs by numeric
 * value and other characters by code point, then falls back to the raw bytes. make_list_key folds
 * an account's issuer and label once, so compare_list_keys sorts without folding again.
 * compare_accounts_for_list folds, and formats the ids, on every call. fold_for_match encodes the
 * folded characters back to UTF-8.
 */
#include "ui/codes/list_order.hpp"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "core/otp/account.hpp"
#include "core/text/utf8.hpp"

namespace vestrel::ui {
namespace {

bool is_mark(UChar32 c) {
  const auto category = u_charType(c);
  return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK || category == U_ENCLOSING_MARK;
}

// The text as UTF-16 for ICU; ill-formed bytes become U+FFFD.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Assumes next_code_point always advances `pos`, also past ill-formed bytes, so the loop ends.
    const char32_t c = next_code_point(text, pos).value_or(U'\uFFFD');
    // Characters above the BMP become a surrogate pair. U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and
    // 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF) {
      out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Appends the full default lower-case mapping of one character (root locale, no context).
void append_lower(std::u32string& out, UChar32 c) {
  UChar in[2];
  int32_t in_length = 0;
  U16_APPEND_UNSAFE(in, in_length, c);
  UChar lowered[8];
  UErrorCode status = U_ZERO_ERROR;
  // The root locale ("") gives the context-free default mapping. If ICU fails or the result would
  // need more than 8 units, the character is kept unchanged.
  const int32_t length = u_strToLower(lowered, 8, in, in_length, "", &status);
  if (U_FAILURE(status) || length > 8) {
    out.push_back(static_cast<char32_t>(c));
    return;
  }
  for (int32_t i = 0; i < length;) {
    UChar32 l;
    U16_NEXT(lowered, i, length, l);
    out.push_back(static_cast<char32_t>(l));
  }
}

std::u32string fold_to_u32(std::string_view text) {
  std::u32string out;
  if (text.empty()) return out;
  // ASCII has no marks and decomposes to itself; its full lower-case mapping is A-Z to a-z.
  // Most names are ASCII, and the list folds every name in every frame.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.resize(text.size());
    std::transform(text.begin(), text.end(), out.begin(),
                   [](char c) { return static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return out;
  }
  const std::u16string source = to_utf16(text);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  std::u16string decomposed;
  // Four UTF-16 units per input unit is a first guess for the decomposed size; the size guard
  // keeps that product inside int32_t. On U_BUFFER_OVERFLOW_ERROR, ICU has reported the needed
  // length, so the buffer is resized to exactly that and the text is decomposed again.
  if (U_SUCCESS(status) && source.size() < INT32_MAX / 4) {
    decomposed.resize(source.size() * 4);
    const int32_t length =
        unorm2_normalize(nfd, reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()),
                         reinterpret_cast<UChar*>(decomposed.data()), static_cast<int32_t>(decomposed.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      decomposed.resize(static_cast<std::size_t>(length));
      status = U_ZERO_ERROR;
      unorm2_normalize(nfd, reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()),
                       reinterpret_cast<UChar*>(decomposed.data()), length, &status);
    }
    // On success the buffer is cut to the real length; on failure it is emptied, and the next line
    // replaces it with the source.
    decomposed.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  }
  if (U_FAILURE(status)) decomposed = source;  // ICU's data is built in; this is not expected
  const auto* units = reinterpret_cast<const UChar*>(decomposed.data());
  const auto count = static_cast<int32_t>(decomposed.size());
  out.reserve(decomposed.size());
  for (int32_t i = 0; i < count;) {
    UChar32 c;
    U16_NEXT(units, i, count, c);
    // Marks are tested after decomposition, so "é" (e plus U+0301) keeps only "e", which is then
    // lower-cased.
    if (!is_mark(c)) append_lower(out, c);
  }
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::u32string_view without_leading_zeros(std::u32string_view run) {
  while (!run.empty() && run.front() == U'0') run.remove_prefix(1);
  return run;
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned char
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

std::string fold_for_match(std::string_view text) {
  std::string out;
  for (const char32_t c : fold_to_u32(text)) append_utf8(out, c);
  return out;
}

std::u32string take_digit_run(CharReader& reader) {
  std::u32string run;
  while (!reader.at_end() && is_ascii_digit(reader.peek())) {
    run.push_back(reader.peek());
    reader.advance();
  }
  return run;
}

namespace {

// natural_cmp with the folded keys already made.
std::strong_ordering natural_cmp_keys(std::u32string_view ka, std::string_view a, std::u32string_view kb,
                                      std::string_view b) {
  CharReader ra(ka);
  CharReader rb(kb);
  for (;;) {
    // Keys equal to the end do not make texts equal: "Á" and "a" fold alike, and the byte
    // comparison then orders them, so only identical texts tie.
    if (ra.at_end() && rb.at_end()) return compare_bytes(a, b);
    if (ra.at_end()) return std::strong_ordering::less;
    if (rb.at_end()) return std::strong_ordering::greater;
    const char32_t x = ra.peek();
    const char32_t y = rb.peek();
    // Only a run on both sides is compared as a number. "Conta 2" against "Conta 10" reaches runs
    // "2" and "10"; the shorter run without zeros is the smaller value, so 2 comes first. "07" and
    // "7" compare equal here and the walk continues.
    if (is_ascii_digit(x) && is_ascii_digit(y)) {
      // The runs as views of the keys: no copy per comparison.
      const std::size_t start_a = ra.position();
      const std::size_t start_b = rb.position();
      while (!ra.at_end() && is_ascii_digit(ra.peek())) ra.advance();
      while (!rb.at_end() && is_ascii_digit(rb.peek())) rb.advance();
      const std::u32string_view da = without_leading_zeros(ka.substr(start_a, ra.position() - start_a));
      const std::u32string_view db = without_leading_zeros(kb.substr(start_b, rb.position() - start_b));
      if (da.size() != db.size()) return da.size() <=> db.size();
      if (const auto order = da.compare(db); order != 0) {
        return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
      }
      continue;
    }
    // Outside digit runs, folded characters order by code point, not by any locale collation.
    if (x != y) return x <=> y;
    ra.advance();
    rb.advance();
  }
}

}  // namespace

std::strong_ordering natural_cmp(std::string_view a, std::string_view b) {
  // Folds both texts on every call; list sorting goes through make_list_key to avoid this.
  return natural_cmp_keys(fold_to_u32(a), a, fold_to_u32(b), b);
}

std::u32string fold_to_chars(std::string_view text) { return fold_to_u32(text); }

AccountListKey make_list_key(const Account& account) {
  return AccountListKey{&account, fold_to_u32(account.issuer), fold_to_u32(account.label)};
}

bool compare_list_keys(const AccountListKey& a, const AccountListKey& b) {
  if (const auto order = natural_cmp_keys(a.issuer, a.account->issuer, b.issuer, b.account->issuer); order != 0) {
    return order < 0;
  }
  if (const auto order = natural_cmp_keys(a.label, a.account->label, b.label, b.account->label); order != 0) {
    return order < 0;
  }
  // The ids' lower-case hex texts order exactly as their bytes do.
  return a.account->id < b.account->id;
}

bool compare_accounts_for_list(const Account& a, const Account& b) {
  if (const auto order = natural_cmp(a.issuer, b.issuer); order != 0) return order < 0;
  if (const auto order = natural_cmp(a.label, b.label); order != 0) return order < 0;
  // Text comparison of the ids, which compare_list_keys matches by comparing the ids directly.
  return a.id.to_string() < b.id.to_string();
}

}  // namespace vestrel::ui
