#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace vestrel {

// The HMAC hash of an account. Sha1 is the default wherever an algorithm is absent.
enum class OtpAlgorithm : std::uint8_t { Sha1 = 0, Sha256 = 1, Sha512 = 2 };

std::string_view algorithm_name(OtpAlgorithm algorithm);

// Exactly "SHA1", "SHA256" or "SHA512"; any other text (other case, spaces) gives none.
std::optional<OtpAlgorithm> parse_algorithm_name(std::string_view text);

}  // namespace vestrel
