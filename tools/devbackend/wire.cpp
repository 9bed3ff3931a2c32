/*
 * Decodes a request target into WireRequest's path and query fields, and looks up headers and
 * query parameters. parse_target splits at the first '?', percent-decodes the path with '+' kept
 * literal, then splits the query on '&' and each pair on its first '=', decoding both sides with
 * '+' read as a space.
 */
#include "devbackend/wire.hpp"

#include "core/text/hex_digit.hpp"

namespace vestrel::devbackend {
namespace {

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_is_space) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 && hex_digit_value(text[i + 2]) >= 0) {
      // For "%3A": 3 * 16 + 10 = 58, which is ':'.
      out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> WireRequest::header(std::string_view name) const {
  // The lookup is case-sensitive, so a mixed-case name finds nothing.
  const auto found = headers.find(std::string(name));
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> WireRequest::query_value(std::string_view name) const {
  // Linear scan: for a repeated key the first pair wins.
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

void parse_target(std::string_view target, WireRequest& into) {
  into.target = std::string(target);
  const auto question = target.find('?');
  into.path = percent_decode(target.substr(0, question), false);
  // Cleared so a reused WireRequest keeps no pairs from an earlier target.
  into.query.clear();
  if (question == std::string_view::npos) return;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    // Empty pairs from "&&" or a trailing '&' are skipped; a pair without '=' gets an empty value,
    // so "x=1&y=%3A+z" yields ("x","1") and ("y",": z").
    if (!pair.empty()) {
      into.query.emplace_back(percent_decode(pair.substr(0, eq), true),
                              eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true));
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
}

}  // namespace vestrel::devbackend
