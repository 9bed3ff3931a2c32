#pragma once
// Tokens as the realtime stand-in judges them in tests: "valid-..." belongs to kRealtimeTestUser,
// "other-..." to another user, anything else has expired.
#include <expected>
#include <string>
#include <string_view>

namespace vestrel::test_support {

inline constexpr std::string_view kRealtimeTestUser = "0190a3c2-7b1e-7c3d-8e4f-123456789abc";
inline constexpr std::string_view kRealtimeOtherUser = "0190a3c2-7b1e-7c3d-8e4f-cba987654321";
inline constexpr std::string_view kRealtimeTestKey = "test-publishable-key";

inline std::expected<std::string, std::string> check_realtime_test_token(std::string_view token) {
  if (token.starts_with("valid-")) return std::string(kRealtimeTestUser);
  if (token.starts_with("other-")) return std::string(kRealtimeOtherUser);
  return std::unexpected(std::string("Token has expired 5 seconds ago"));
}

}  // namespace vestrel::test_support
