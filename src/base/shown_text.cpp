#include "base/shown_text.hpp"

#include <cstdint>
#include <cstdio>

namespace vestrel {
namespace {

// The length of the well-formed UTF-8 sequence that starts `text` (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void append_escape(std::string& out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

}  // namespace

std::string shown_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size() + 2);
  out += '"';
  while (!raw.empty()) {
    const auto lead = static_cast<std::uint8_t>(raw.front());
    const std::size_t length = utf8_sequence_length(raw);
    if (length == 0) {
      append_escape(out, "\\x%02x", lead);
      raw.remove_prefix(1);
      continue;
    }
    if (length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(raw[1]) <= 0x9F) {
      append_escape(out, "\\u%04x", static_cast<std::uint8_t>(raw[1]));  // a C1 control
    } else if (lead == '"' || lead == '\\') {
      out += '\\';
      out += raw.front();
    } else if (lead == '\n') {
      out += "\\n";
    } else if (lead == '\r') {
      out += "\\r";
    } else if (lead == '\t') {
      out += "\\t";
    } else if (lead < 0x20 || lead == 0x7F) {
      append_escape(out, "\\x%02x", lead);
    } else {
      out.append(raw.substr(0, length));
    }
    raw.remove_prefix(length);
  }
  out += '"';
  return out;
}

}  // namespace vestrel
