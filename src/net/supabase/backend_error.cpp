/*
 * Turns HTTP failures and refusing replies into BackendError, and BackendError into SyncError.
 * parse_backend_error_body reads a code and a message only from a JSON object body; any other body
 * gives an empty message and uses the HTTP status as the code.
 */
#include "net/supabase/backend_error.hpp"

namespace vestrel {
namespace {

std::optional<std::string> error_code_of(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto found = body.find("code");
  if (found == body.end()) return std::nullopt;
  // A whole-number code is kept as its decimal text, so 42501 and "42501" pass the same checks; a
  // fractional or other type counts as no code.
  if (found->is_string()) return found->get<std::string>();
  if (is_json_i64(*found)) return std::to_string(found->get<std::int64_t>());
  return std::nullopt;
}

std::string error_message_of(const Json& body) {
  if (!body.is_object()) return {};
  // The first of these members present as a string wins, in this order.
  for (const char* member : {"message", "msg", "error_description", "error"}) {
    const auto found = body.find(member);
    if (found != body.end() && found->is_string()) return found->get<std::string>();
  }
  return {};
}

bool is_permission_code(const std::optional<std::string>& code) {
  return code && (*code == "42501" || *code == "PGRST301" || *code == "PGRST302" || *code == "PGRST303");
}

}  // namespace

BackendError BackendError::from_transport(const HttpFailure& failure) {
  if (failure.is_decoding()) return invalid_reply();
  return of(Offline);
}

std::string BackendError::fmt_debug() const {
  switch (kind) {
    case Offline: return "Offline";
    case NotAuthenticated: return "NotAuthenticated";
    case BadCode: return "BadCode";
    case RateLimited: return "RateLimited";
    case Server: return "Server(" + (code ? *code : std::string("no code")) + ", " + message + ")";
  }
  return "Unknown";
}

BackendError parse_backend_error_body(const HttpResponse& response) {
  const Json body = response.json_value().value_or(Json());  // not JSON: not an object
  auto code = error_code_of(body);
  // A 401 or a permission code means NotAuthenticated whatever the message, for example a 403 with
  // code "42501".
  if (response.status == 401 || is_permission_code(code)) return BackendError::of(BackendError::NotAuthenticated);
  // Example: a 500 with body {"message":"x"} gives Server("500", "x").
  if (!code) code = std::to_string(response.status);
  return BackendError::server(std::move(code), error_message_of(body));
}

SyncError sync_error_from_backend(const BackendError& error) {
  switch (error.kind) {
    case BackendError::Offline: return SyncError::offline();
    case BackendError::NotAuthenticated: return SyncError::not_authenticated();
    // BadCode, RateLimited and Server all travel as debug text, for example "RateLimited".
    default: return SyncError::text(error.fmt_debug());
  }
}

}  // namespace vestrel
