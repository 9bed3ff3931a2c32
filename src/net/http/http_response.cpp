#include "net/http/http_response.hpp"

namespace vestrel {

std::expected<Json, HttpFailure> HttpResponse::json() const {
  auto parsed = parse_json_strict(body);
  if (!parsed) return std::unexpected(HttpFailure{HttpFailureKind::Decode, "reply body: " + parsed.error().description});
  return std::move(*parsed);
}

}  // namespace vestrel
