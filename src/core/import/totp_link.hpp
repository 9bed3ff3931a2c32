#pragma once
// "otpauth://totp/ISSUER:ACCOUNT?secret=...&issuer=...&algorithm=...&digits=...&period=..." links.
#include <expected>
#include <string_view>

#include "core/otp/account.hpp"
#include "core/import/scan_text_error.hpp"

namespace vestrel {

// Reads one trimmed link. Parameter names are matched after full Unicode lower-casing and the first
// occurrence of a name wins; the checks run secret, algorithm, digits, period, and the first
// failure decides the error.
[[nodiscard]] std::expected<AccountDraft, ScanTextError> parse_totp_link(std::string_view text);

}  // namespace vestrel
