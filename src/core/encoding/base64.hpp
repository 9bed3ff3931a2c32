#pragma once
// Standard Base64 (RFC 4648 section 4, "+" and "/", "=" padding), read strictly: padding exactly
// where required, no white space, unused trailing bits zero.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestrel {

// Encoding is table-driven, not constant-time: for data that is not secret.
std::string base64_encode(std::span<const std::uint8_t> bytes);
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);
// The same into `out`, reusing its storage; `out` is unspecified when it fails.
bool base64_decode_strict_into(std::string_view text, std::vector<std::uint8_t>& out);

// The URL-safe alphabet ("-" and "_") without padding (RFC 4648 section 5), as PKCE values use it.
std::string base64url_encode_unpadded(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
