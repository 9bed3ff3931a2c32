#pragma once
// Full Unicode case mapping (SpecialCasing included, so "ß" upper-cases to "SS"), in the root
// locale: the result never depends on the machine's language settings.
#include <string>
#include <string_view>

namespace vestrel {

// Meant for valid UTF-8 (ICU passes ill-formed bytes through unchanged).
std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);

}  // namespace vestrel
