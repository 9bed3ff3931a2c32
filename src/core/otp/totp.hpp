#pragma once
// TOTP (RFC 6238) over HOTP dynamic truncation (RFC 4226).
#include <cstdint>
#include <span>
#include <string>

#include "core/otp/otp_algorithm.hpp"

namespace vestrel {

// A negative time counts as 0 and a period of 0 as 1. Digits up to 19 are exact; above that the
// truncated value is written whole (10^digits no longer fits in 64 bits).
std::string totp_code(std::span<const std::uint8_t> secret, OtpAlgorithm algorithm, std::uint32_t digits,
                      std::uint32_t period, std::int64_t unix_time);

}  // namespace vestrel
