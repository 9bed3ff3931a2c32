#pragma once
// Text routines shared by the readers of "otpauth" and "otpauth-migration" links.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vestrel {

// (scheme, rest) around the first ":", the scheme's ASCII letters lower-cased (it may be empty);
// none when the text has no ":".
std::optional<std::pair<std::string, std::string_view>> split_scheme(std::string_view text);

// "%" with two hex digits becomes that byte; any other "%" and every other byte stay as they
// are. The bytes are then read as UTF-8, ill-formed sequences becoming U+FFFD.
std::string percent_decode(std::string_view text);

std::string ascii_lower(std::string_view text);

}  // namespace vestrel
