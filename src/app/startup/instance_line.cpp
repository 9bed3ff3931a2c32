#include "app/startup/instance_line.hpp"

#include <sodium.h>

#include <charconv>

namespace vestrel {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_both(std::string_view text) {
  text = trim_end(text);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

bool same_token(std::string_view given, std::string_view token) {
  if (given.size() != token.size() || token.empty()) return false;
  return sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace

std::optional<InstanceRequest> parse_instance_request(std::string_view line, std::string_view token) {
  line = trim_end(line);
  const auto first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  if (!same_token(line.substr(0, first), token)) return std::nullopt;
  const std::string_view after = line.substr(first + 1);
  const auto second = after.find(' ');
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

std::optional<InstanceAddress> parse_instance_lock(std::string_view text) {
  text = trim_both(text);
  const auto blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view port_text = text.substr(0, blank);
  if (!port_text.empty() && port_text.front() == '+') port_text.remove_prefix(1);
  if (port_text.empty()) return std::nullopt;
  for (char c : port_text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (error != std::errc{} || end != port_text.data() + port_text.size()) return std::nullopt;
  return InstanceAddress{port, std::string(text.substr(blank + 1))};
}

std::string_view trim_blanks(std::string_view text) { return trim_both(text); }

}  // namespace vestrel
