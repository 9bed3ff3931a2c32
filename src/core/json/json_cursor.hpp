#pragma once
// A forward scanner over JSON text, the shared lexer of the quick readers (the quick document
// reader and the single-pass record readers).
//
// It never explains a refusal: every step answers only whether it could take what it expected,
// and a reader that cannot go on gives up, so the strict reader (strict_json.hpp) parses the text
// again and gives the refusal and its description. Each step therefore accepts only what the
// strict reader accepts and reads it to the same value: strings with escapes decoded and UTF-8
// checked, integers only (a fraction, an exponent or a magnitude past 64 bits gives up).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel {

inline constexpr std::size_t kJsonMaxDepth = 64;

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  // Whether the next byte is `c` (false at the end).
  bool next_is(char c) const { return !at_end() && text_[pos_] == c; }

  // Space, tab, LF and CR only.
  void skip_space() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }
  bool take(char expected) {
    if (!next_is(expected)) return false;
    ++pos_;
    return true;
  }
  // `word` exactly (a literal or a fixed run of punctuation and keys).
  bool take_text(std::string_view word) {
    if (text_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    return true;
  }
  // Only white space left.
  bool finish() {
    skip_space();
    return at_end();
  }

  // After the opening quote: appends the decoded text to `out` and takes the closing quote.
  bool read_string_body(std::string& out);
  // At the opening quote: the string's text, a view into the input when it holds no escape, else
  // decoded into `scratch` and viewed there.
  std::optional<std::string_view> read_string(std::string& scratch);

  // At the opening quote: a string of strict Base64 (see base64.hpp) decoded into `out`, reusing
  // its storage. Gives up on an escape too, although the escaped text might decode.
  bool read_base64(std::vector<std::uint8_t>& out);

  // An integer as nlohmann reads it: `negative` with the magnitude up to 2^63, else the magnitude.
  struct Integer {
    bool negative = false;
    std::uint64_t magnitude = 0;
  };
  std::optional<Integer> read_integer();
  // An integer within int64 (what json_i64 accepts).
  std::optional<std::int64_t> read_i64();
  std::optional<bool> read_bool();

  // Reads one object whose members are all among `names` (at most 64), each at most once, calling
  // read_member(index) at each value; gives up on another member, a repeated one, or when
  // read_member does. The bits of the members seen, or none.
  template <class ReadMember>
  std::optional<std::uint64_t> read_known_members(std::span<const std::string_view> names, ReadMember&& read_member);

  // Skips one value of any kind, nested at most kJsonMaxDepth deep counting from `depth`;
  // object members are not checked for repeats.
  bool skip_value(std::size_t depth = 0);

 private:
  void skip_plain_run();
  bool read_escape(std::string& out);
  std::optional<char32_t> read_hex4();

  std::string_view text_;
  std::size_t pos_ = 0;
};

template <class ReadMember>
std::optional<std::uint64_t> JsonCursor::read_known_members(std::span<const std::string_view> names,
                                                            ReadMember&& read_member) {
  if (!take('{')) return std::nullopt;
  skip_space();
  std::uint64_t seen = 0;
  if (take('}')) return seen;
  std::string scratch;
  while (true) {
    const auto key = read_string(scratch);
    if (!key) return std::nullopt;
    std::size_t index = 0;
    while (index < names.size() && names[index] != *key) ++index;
    if (index == names.size()) return std::nullopt;
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((seen & bit) != 0) return std::nullopt;
    seen |= bit;
    skip_space();
    if (!take(':')) return std::nullopt;
    skip_space();
    if (!read_member(index)) return std::nullopt;
    skip_space();
    if (take('}')) return seen;
    if (!take(',')) return std::nullopt;
    skip_space();
  }
}

}  // namespace vestrel
