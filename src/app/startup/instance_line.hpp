#pragma once
// The texts of the single-instance hand-over: the request line a second start sends, and the
// "instance.lock" file holding the first instance's token. Pure functions over bytes (fuzzed),
// free of sockets.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vestrel {

inline constexpr std::size_t kInstanceLineLimit = 4200;
inline constexpr std::size_t kInstanceLinkLimit = 4095;

struct InstanceShow {};
struct InstanceUrl {
  std::string link;
};
using InstanceRequest = std::variant<InstanceShow, InstanceUrl>;

// The request in one line (without its "\n"), or none when it must be refused without reply:
// bytes that are not valid UTF-8, a wrong token, no blank, an unknown or empty command, "url"
// with no rest or a rest over 4,095 bytes. Unicode White_Space is trimmed at the end only.
std::optional<InstanceRequest> parse_instance_request(std::string_view line, std::string_view token);

// "instance.lock"'s text: the token, trimmed at both ends; none when nothing is left.
std::optional<std::string> parse_instance_lock(std::string_view text);

// White space (blank, tab, line ends, vertical tab, form feed) removed at both ends.
std::string_view trim_blanks(std::string_view text);

}  // namespace vestrel
