/*
 * Parses the two texts of the single-instance hand-over. A request line is checked as UTF-8,
 * stripped of trailing Unicode white space, split at its first blank into token and command, and
 * its token compared in constant time before "show" or "url <link>" is accepted. The lock file's
 * text goes through the ASCII trim at both ends only.
 */
#include "app/startup/instance_line.hpp"

#include <sodium.h>

#include "core/text/utf8.hpp"

namespace vestrel {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_both(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

// `text` (valid UTF-8) without the White_Space characters at its end.
std::string_view trim_white_space_end(std::string_view text) {
  std::size_t kept = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = next_code_point(text, pos);
    // An undecodable or non-white code point moves the cut to just past itself, so only a trailing
    // run of white space is dropped.
    if (!c || !is_unicode_white_space(*c)) kept = pos;
  }
  return text.substr(0, kept);
}

bool same_token(std::string_view given, std::string_view token) {
  // Sizes are compared first so sodium_memcmp reads equal lengths; an empty token never matches.
  if (given.size() != token.size() || token.empty()) return false;
  return sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace

std::optional<InstanceRequest> parse_instance_request(std::string_view line, std::string_view token) {
  if (!is_valid_utf8(line)) return std::nullopt;
  line = trim_white_space_end(line);
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  if (!same_token(line.substr(0, first), token)) return std::nullopt;
  const std::string_view after = line.substr(first + 1);
  const auto second = after.find(' ');
  // With no second blank, substr(0, npos) takes the whole rest as the command, so "tok show"
  // yields show and "tok url" is refused below.
  const std::string_view command = after.substr(0, second);
  if (command == "show") return InstanceShow{};
  if (command == "url") {
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view rest = after.substr(second + 1);
    if (rest.empty() || rest.size() > kInstanceLinkLimit) return std::nullopt;
    return InstanceUrl{std::string(rest)};
  }
  return std::nullopt;
}

std::optional<std::string> parse_instance_lock(std::string_view text) {
  text = trim_both(text);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string_view trim_blanks(std::string_view text) { return trim_both(text); }

}  // namespace vestrel
