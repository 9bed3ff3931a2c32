#pragma once
// Pieces of compact JSON text, appended to a std::string or to SecretBytes.
//
// Strings are escaped exactly as the stored formats need: quote and backslash with a backslash,
// \b \t \n \f \r in short form, other characters below U+0020 as \u00xx (lower-case hex), and
// nothing else ("/", U+007F and non-ASCII UTF-8 stay as they are).
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace vestrel {

template <class Out>
void append_raw(Out& out, std::string_view text) {
  if constexpr (std::is_same_v<Out, std::string>) {
    out.append(text);
  } else {
    out.insert(out.end(), text.begin(), text.end());
  }
}

template <class Out>
void append_json_string(Out& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (c) {
      case '"': append_raw(out, "\\\""); break;
      case '\\': append_raw(out, "\\\\"); break;
      case '\b': append_raw(out, "\\b"); break;
      case '\t': append_raw(out, "\\t"); break;
      case '\n': append_raw(out, "\\n"); break;
      case '\f': append_raw(out, "\\f"); break;
      case '\r': append_raw(out, "\\r"); break;
      default:
        if (byte < 0x20) {
          append_raw(out, "\\u00");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

template <class Out>
void append_json_i64(Out& out, std::int64_t value) {
  char digits[24];
  int len = 0;
  const bool negative = value < 0;
  // Work in unsigned so that the most negative value has a magnitude too.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[len++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) out.push_back('-');
  while (len > 0) out.push_back(digits[--len]);
}

// Writes `"key":` preceded by "," unless it is the first member of its object.
template <class Out>
void append_json_key(Out& out, std::string_view key, bool first) {
  if (!first) out.push_back(',');
  append_json_string(out, key);
  out.push_back(':');
}

}  // namespace vestrel
