#pragma once
// The token reply of "/auth/v1/verify" and "/auth/v1/token".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "base/secret_text.hpp"
#include "core/json/strict_json.hpp"
#include "core/uuid/uuid.hpp"
#include "net/http/http_response.hpp"

namespace vestrel {

struct AuthUser {
  Uuid id;
  std::optional<std::string> email;
};

struct AuthReply {
  SecretText access_token;
  SecretText refresh_token;
  std::optional<std::int64_t> expires_in;
  std::optional<std::int64_t> expires_at;
  AuthUser user;

  static constexpr std::string_view type_label = "struct AuthReply";

  // Members in any order (unknown ones skipped, repeats refused) or the array form; a missing or
  // null optional member is none; any other fault refuses the whole reply.
  [[nodiscard]] static std::expected<AuthReply, JsonError> read_json(const Json& value);
  // The body of a reply as an AuthReply, or a Decode failure.
  [[nodiscard]] static std::expected<AuthReply, HttpFailure> read_response(const HttpResponse& response);
};

}  // namespace vestrel
