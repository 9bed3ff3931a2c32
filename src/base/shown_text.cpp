#include "base/shown_text.hpp"

#include <cstdint>
#include <cstdio>

#include "base/utf8_decode.hpp"

namespace vestrel {
namespace {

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
  std::size_t pos = 0;
  while (pos < raw.size()) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = next_code_point(raw, pos);
    if (!c) {
      for (std::size_t i = start; i < pos; ++i) append_escape(out, "\\x%02x", static_cast<std::uint8_t>(raw[i]));
    } else if (*c == '"' || *c == '\\') {
      out += '\\';
      out += static_cast<char>(*c);
    } else if (*c == '\n') {
      out += "\\n";
    } else if (*c == '\r') {
      out += "\\r";
    } else if (*c == '\t') {
      out += "\\t";
    } else if (*c < 0x20 || *c == 0x7F) {
      append_escape(out, "\\x%02x", static_cast<unsigned>(*c));
    } else if (*c >= 0x80 && *c <= 0x9F) {
      append_escape(out, "\\u%04x", static_cast<unsigned>(*c));  // a C1 control
    } else {
      out.append(raw.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

}  // namespace vestrel
