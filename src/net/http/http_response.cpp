/*
 * Turns a received body into JSON, strictly or as a free-form value, mapping any parse error to a
 * Decode failure prefixed with "reply body: ". Also reads the server's status from an outcome,
 * whether it succeeded or failed.
 */
#include "net/http/http_response.hpp"

namespace vestrel {

std::expected<Json, HttpFailure> HttpResponse::json() const {
  auto parsed = parse_json_strict(body);
  if (!parsed) return std::unexpected(HttpFailure{HttpFailureKind::Decode, "reply body: " + parsed.error().description});
  return std::move(*parsed);
}

std::expected<Json, HttpFailure> HttpResponse::json_value() const {
  auto parsed = parse_json_value(body);
  if (!parsed) return std::unexpected(HttpFailure{HttpFailureKind::Decode, "reply body: " + parsed.error().description});
  return std::move(*parsed);
}

std::optional<long> received_status(const HttpOutcome& outcome) {
  if (outcome) return outcome->status;
  // A failure carries 0 when no status line arrived, which becomes no value here.
  if (outcome.error().status != 0) return outcome.error().status;
  return std::nullopt;
}

}  // namespace vestrel
