#include "core/json/quick_json_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "core/text/utf8.hpp"

namespace vestrel {
namespace {

// Where a value sits in its parent, for the JSON pointers of last-key-wins objects.
struct Place {
  const std::string* parent_pointer = nullptr;  // null: no pointer is tracked at this depth
  const std::string* key = nullptr;             // set when the parent is an object
  std::size_t index = 0;                        // the element number when the parent is an array
};

class QuickReader {
 public:
  QuickReader(std::string_view text, std::span<const std::string_view> last_key_wins)
      : text_(text), pos_(0), last_key_wins_(last_key_wins) {
    for (const auto pointer : last_key_wins_) {
      max_pointer_depth_ =
          std::max(max_pointer_depth_, static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/')));
    }
  }

  std::optional<Json> read_document() {
    Json value;
    skip_space();
    if (!read_value(value, 0, Place{})) return std::nullopt;
    skip_space();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void skip_space() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  bool take(char expected) {
    if (at_end() || peek() != expected) return false;
    ++pos_;
    return true;
  }

  bool read_value(Json& out, std::size_t depth, const Place& place) {
    if (at_end()) return false;
    switch (peek()) {
      case '{': return read_object(out, depth, place);
      case '[': return read_array(out, depth, place);
      case '"': {
        ++pos_;
        std::string text;
        if (!read_string(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't': return read_literal("true", out, true);
      case 'f': return read_literal("false", out, false);
      case 'n': return read_literal("null", out, nullptr);
      default: return read_integer(out);
    }
  }

  template <class Value>
  bool read_literal(std::string_view word, Json& out, Value value) {
    if (text_.compare(pos_, word.size(), word) != 0) return false;
    pos_ += word.size();
    out = value;
    return true;
  }

  // Integers only; a fraction, an exponent or a magnitude beyond 64 bits goes to the full reader,
  // which keeps such numbers as doubles.
  bool read_integer(Json& out) {
    const bool negative = take('-');
    const std::size_t digits_start = pos_;
    if (at_end() || peek() < '0' || peek() > '9') return false;
    std::uint64_t magnitude = 0;
    if (peek() == '0') {
      ++pos_;
    } else {
      while (!at_end() && peek() >= '0' && peek() <= '9') {
        const auto digit = static_cast<std::uint64_t>(peek() - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
        ++pos_;
      }
    }
    if (!at_end() && (peek() == '.' || peek() == 'e' || peek() == 'E')) return false;
    if (pos_ == digits_start) return false;
    if (negative) {
      constexpr auto kMostNegativeMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
      if (magnitude > kMostNegativeMagnitude) return false;
      out = static_cast<std::int64_t>(0 - magnitude);  // as nlohmann: a '-' number is always signed
    } else {
      out = magnitude;
    }
    return true;
  }

  // Skips eight bytes at a time while none of them is a quote, a backslash, a control character
  // or part of a multi-byte character: the long Base64 and text runs that make up most documents.
  void skip_plain_run() {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    while (text_.size() - pos_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text_.data() + pos_, 8);
      const std::uint64_t quote = word ^ (kOnes * '"');
      const std::uint64_t backslash = word ^ (kOnes * '\\');
      // A byte's high bit is set here when the byte is zero (the xors), below 0x20, or >= 0x80.
      const std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                    (word - kOnes * 0x20) | word;
      if ((special & kHighBits) != 0) return;
      pos_ += 8;
    }
  }

  // After the opening quote; appends the decoded text to `out` and consumes the closing quote.
  bool read_string(std::string& out) {
    std::size_t run_start = pos_;
    skip_plain_run();
    while (!at_end()) {
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        out.append(text_, run_start, pos_ - run_start);
        ++pos_;
        return true;
      }
      if (c == '\\') {
        out.append(text_, run_start, pos_ - run_start);
        if (!read_escape(out)) return false;
        run_start = pos_;
        skip_plain_run();
      } else if (c < 0x20) {
        return false;
      } else if (c >= 0x80) {
        if (!next_code_point(text_, pos_)) return false;
        skip_plain_run();
      } else {
        ++pos_;
      }
    }
    return false;
  }

  // At the backslash.
  bool read_escape(std::string& out) {
    ++pos_;
    if (at_end()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    const auto first = read_hex4();
    if (!first) return false;
    char32_t code_point = *first;
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (!take('\\') || !take('u')) return false;
      const auto second = read_hex4();
      if (!second || *second < 0xDC00 || *second > 0xDFFF) return false;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*second - 0xDC00);
    } else if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
      return false;
    }
    append_utf8(out, code_point);
    return true;
  }

  std::optional<char32_t> read_hex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      char32_t digit;
      if (c >= '0' && c <= '9') digit = static_cast<char32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<char32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<char32_t>(c - 'A' + 10);
      else return std::nullopt;
      value = (value << 4) | digit;
    }
    return value;
  }

  // The JSON pointer of a container at `depth`, when a last-key-wins pointer may reach it.
  bool tracks_pointer(std::size_t depth) const { return !last_key_wins_.empty() && depth <= max_pointer_depth_; }

  std::string pointer_of(const Place& place) const {
    if (place.parent_pointer == nullptr) return {};  // the document itself
    std::string pointer = *place.parent_pointer;
    pointer += '/';
    if (place.key == nullptr) {
      pointer += std::to_string(place.index);
      return pointer;
    }
    for (const char c : *place.key) {
      if (c == '~') pointer += "~0";
      else if (c == '/') pointer += "~1";
      else pointer += c;
    }
    return pointer;
  }

  bool read_object(Json& out, std::size_t depth, const Place& place) {
    if (depth >= kQuickJsonMaxDepth) return false;
    ++pos_;
    std::string pointer;
    bool last_key_wins = false;
    const bool tracked = tracks_pointer(depth);
    if (tracked) {
      pointer = pointer_of(place);
      last_key_wins = std::find(last_key_wins_.begin(), last_key_wins_.end(), pointer) != last_key_wins_.end();
    }
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    skip_space();
    if (take('}')) return true;
    while (true) {
      if (!take('"')) return false;
      std::string key;
      if (!read_string(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      // Writers put keys in byte order, so the hint at the end usually holds; a repeated key
      // leaves the size as it was.
      const std::size_t size_before = members.size();
      const auto slot = members.emplace_hint(members.end(), std::move(key), nullptr);
      if (members.size() == size_before) {
        if (!last_key_wins) return false;
        slot->second = nullptr;
      }
      const Place child{tracked ? &pointer : nullptr, &slot->first, 0};
      if (!read_value(slot->second, depth + 1, child)) return false;
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  bool read_array(Json& out, std::size_t depth, const Place& place) {
    if (depth >= kQuickJsonMaxDepth) return false;
    ++pos_;
    const bool tracked = tracks_pointer(depth);
    const std::string pointer = tracked ? pointer_of(place) : std::string();
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skip_space();
    if (take(']')) return true;
    while (true) {
      const Place child{tracked ? &pointer : nullptr, nullptr, elements.size()};
      elements.emplace_back();
      if (!read_value(elements.back(), depth + 1, child)) return false;
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
      skip_space();
    }
  }

  std::string_view text_;
  std::size_t pos_;
  std::span<const std::string_view> last_key_wins_;
  std::size_t max_pointer_depth_ = 0;
};

}  // namespace

std::optional<Json> quick_read_json(std::string_view text, std::span<const std::string_view> last_key_wins) {
  return QuickReader(text, last_key_wins).read_document();
}

}  // namespace vestrel
