#pragma once
// The error of every backend operation and the rules that turn an HTTP outcome into it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/http/http_response.hpp"

#include "core/sync/sync_error.hpp"

namespace vestrel {

// The message of a 2xx reply whose body is not what the operation expects.
inline constexpr std::string_view kInvalidReplyMessage = "resposta inválida";

struct [[nodiscard]] BackendError {
  enum Kind : std::uint8_t {
    Offline,           // not built, not sent, no reply in time, or the body was unreadable
    NotAuthenticated,  // no session, a refused refresh, HTTP 401 or a permission code
    BadCode,           // a sign-in refused with a 4xx other than 429
    RateLimited,       // HTTP 429 from the sign-in endpoints
    Server,            // any other refusal, with `code` and `message`
  };

  Kind kind = Offline;
  std::optional<std::string> code;  // Server only
  std::string message;              // Server only

  static BackendError of(Kind kind) { return BackendError{kind, std::nullopt, {}}; }
  static BackendError server(std::optional<std::string> code, std::string message) {
    return BackendError{Server, std::move(code), std::move(message)};
  }
  static BackendError invalid_reply() { return server(std::nullopt, std::string(kInvalidReplyMessage)); }

  // A failure of the HTTP client: a body that did not decode is an invalid reply, the rest Offline.
  static BackendError from_transport(const HttpFailure& failure);

  // Diagnostic text, never shown to the user: "Offline", ..., or "Server(code, message)".
  std::string fmt_debug() const;

  bool operator==(const BackendError&) const = default;
};

// What a failed backend call means to a sync pass: Offline and NotAuthenticated keep their
// meaning, every other error travels as its debug text.
SyncError sync_error_from_backend(const BackendError& error);

// Reads the body of a refusing reply. Never fails: an unreadable body still gives an error.
BackendError parse_backend_error_body(const HttpResponse& response);

}  // namespace vestrel
