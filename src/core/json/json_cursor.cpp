/*
 * Implements the byte-level steps of JsonCursor: strings, escapes, Base64 strings, integers,
 * booleans and skipping whole values. read_string returns a view into the input until it meets a
 * backslash. It then copies what it has read into scratch and hands over to read_escape and
 * read_string_body, which append the decoded text. Both string readers call skip_plain_run after
 * each escape or multi-byte character, and it only moves pos_ past bytes that need no further
 * check. On success pos_ ends after what was taken; on failure pos_ stays wherever reading
 * stopped.
 */
#include "core/json/json_cursor.hpp"

#include <cstring>
#include <limits>

#include "core/encoding/base64.hpp"
#include "core/text/utf8.hpp"

namespace vestrel {

// Skips eight bytes at a time while none of them is a quote, a backslash, a control character
// or part of a multi-byte character: the long Base64 and text runs that make up most documents.
void JsonCursor::skip_plain_run() {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  // With fewer than eight bytes left the skip stops, and the callers' byte loops handle the tail.
  while (text_.size() - pos_ >= 8) {
    std::uint64_t word;
    std::memcpy(&word, text_.data() + pos_, 8);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    // A byte's high bit is set here when the byte is zero (the xors), below 0x20, or >= 0x80.
    const std::uint64_t special =
        ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | (word - kOnes * 0x20) | word;
    if ((special & kHighBits) != 0) return;
    pos_ += 8;
  }
}

// Plain bytes are not copied one by one: run_start marks the pending run, which is appended only
// at a backslash or the closing quote. If the text ends before a closing quote, the call fails and
// `out` may hold part of the string.
bool JsonCursor::read_string_body(std::string& out) {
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
      // The loop does not move pos_ here, so next_code_point has to step past the character.
      // Malformed UTF-8 fails the string.
      if (!next_code_point(text_, pos_)) return false;
      skip_plain_run();
    } else {
      ++pos_;
    }
  }
  return false;
}

std::optional<std::string_view> JsonCursor::read_string(std::string& scratch) {
  if (!take('"')) return std::nullopt;
  const std::size_t start = pos_;
  skip_plain_run();
  while (!at_end()) {
    const auto c = static_cast<unsigned char>(peek());
    if (c == '"') {
      ++pos_;
      // For the input "ab" with its quotes, start is 1 and pos_ ends at 4, so the length 4 - 1 - 1
      // = 2 leaves out the closing quote.
      return text_.substr(start, pos_ - 1 - start);
    }
    if (c == '\\') {
      // assign replaces whatever scratch held before, so a returned view is valid only until
      // scratch is next used.
      scratch.assign(text_, start, pos_ - start);
      if (!read_escape(scratch)) return std::nullopt;
      if (!read_string_body(scratch)) return std::nullopt;
      return std::string_view(scratch);
    }
    if (c < 0x20) return std::nullopt;
    if (c >= 0x80) {
      if (!next_code_point(text_, pos_)) return std::nullopt;
      skip_plain_run();
    } else {
      ++pos_;
    }
  }
  return std::nullopt;
}

// At the backslash.
bool JsonCursor::read_escape(std::string& out) {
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

std::optional<char32_t> JsonCursor::read_hex4() {
  // Checking up front that four bytes remain means the loop needs no end test.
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

// memchr finds the next quote without walking the string. An escaped quote therefore ends the
// search early, and the strict decoder then fails on the backslash. pos_ moves only on success.
bool JsonCursor::read_base64(std::vector<std::uint8_t>& out) {
  if (!next_is('"')) return false;
  const char* start = text_.data() + pos_ + 1;
  // Subtracting 1 cannot underflow because next_is has already confirmed a byte at pos_.
  const auto* end = static_cast<const char*>(std::memchr(start, '"', text_.size() - pos_ - 1));
  if (end == nullptr) return false;
  // The Base64 alphabet has no backslash, control character or byte from 0x80 up, so text that
  // decodes holds neither an escape nor anything a JSON string refuses.
  if (!base64_decode_strict_into(std::string_view(start, static_cast<std::size_t>(end - start)), out)) return false;
  pos_ = static_cast<std::size_t>(end - text_.data()) + 1;
  return true;
}

std::optional<JsonCursor::Integer> JsonCursor::read_integer() {
  Integer out;
  out.negative = take('-');
  // A bare "-" or a leading "+" fails here.
  if (at_end() || peek() < '0' || peek() > '9') return std::nullopt;
  // Following JSON grammar, a leading 0 stands alone: for "012" only 0 is taken, and the caller's
  // next structural check fails on "12".
  if (peek() == '0') {
    ++pos_;
  } else {
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // With max = 18446744073709551615 and a magnitude of 1844674407370955161, the digit 5 passes
      // and the digit 6 fails.
      if (out.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
      out.magnitude = out.magnitude * 10 + digit;
      ++pos_;
    }
  }
  // A fraction or an exponent makes a double, which the strict reader keeps as one.
  if (!at_end() && (peek() == '.' || peek() == 'e' || peek() == 'E')) return std::nullopt;
  constexpr auto kMostNegativeMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  // -9223372036854775808 has magnitude 2^63 and passes; a magnitude one larger fails.
  if (out.negative && out.magnitude > kMostNegativeMagnitude) return std::nullopt;
  return out;
}

std::optional<std::int64_t> JsonCursor::read_i64() {
  const auto integer = read_integer();
  if (!integer) return std::nullopt;
  // Negating in unsigned arithmetic and then casting turns magnitude 2^63 into the int64 minimum,
  // which a signed negation could not produce.
  if (integer->negative) return static_cast<std::int64_t>(0 - integer->magnitude);
  if (integer->magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(integer->magnitude);
}

std::optional<bool> JsonCursor::read_bool() {
  if (take_text("true")) return true;
  if (take_text("false")) return false;
  return std::nullopt;
}

// Depth counts open containers, so from depth 0 the 65th nested bracket fails. Any value that does
// not start with a bracket, a quote or t/f/n is tried as an integer, so a number with a fraction
// or exponent fails, as does any other byte.
bool JsonCursor::skip_value(std::size_t depth) {
  if (at_end()) return false;
  switch (peek()) {
    case '{': {
      if (depth >= kJsonMaxDepth) return false;
      ++pos_;
      skip_space();
      if (take('}')) return true;
      std::string scratch;
      while (true) {
        if (!read_string(scratch)) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
        if (!skip_value(depth + 1)) return false;
        skip_space();
        if (take('}')) return true;
        if (!take(',')) return false;
        skip_space();
      }
    }
    case '[': {
      if (depth >= kJsonMaxDepth) return false;
      ++pos_;
      skip_space();
      if (take(']')) return true;
      while (true) {
        if (!skip_value(depth + 1)) return false;
        skip_space();
        if (take(']')) return true;
        if (!take(',')) return false;
        skip_space();
      }
    }
    case '"': {
      std::string scratch;
      return read_string(scratch).has_value();
    }
    case 't': return take_text("true");
    case 'f': return take_text("false");
    case 'n': return take_text("null");
    default: return read_integer().has_value();
  }
}

}  // namespace vestrel
