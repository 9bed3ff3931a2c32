/*
 * Checks each request's API key, then hands it by path prefix to the auth, REST or function
 * handlers, turning a thrown exception into a 500 reply. It also builds the three services' error
 * bodies and reads the bearer token for those handlers.
 */
#include "devbackend/router.hpp"

#include <exception>

namespace vestrel::devbackend {

WireReply json_reply(int status, const nlohmann::json& body) { return WireReply{status, body.dump()}; }

WireReply auth_error(int status, std::string_view error_code, std::string_view msg) {
  return json_reply(status, {{"code", status}, {"error_code", error_code}, {"msg", msg}});
}

WireReply rest_error(int status, std::string_view code, std::string_view message, nlohmann::json details,
                     nlohmann::json hint) {
  return json_reply(status, {{"code", code}, {"details", details}, {"hint", hint}, {"message", message}});
}

// The scheme is matched without regard to case, so "Bearer abc" and "BEARER abc" both give "abc".
// A header shorter than the seven characters of "bearer " gives no token.
std::optional<std::string> bearer_token(const WireRequest& request) {
  const auto value = request.header("authorization");
  if (!value || value->size() < 7) return std::nullopt;
  std::string scheme = value->substr(0, 7);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::nullopt;
  return value->substr(7);
}

Router::Router(BackendStore& store, Mailbox& mailbox, std::string anon_key)
    : store_(store), mailbox_(mailbox), anon_key_(std::move(anon_key)) {}

void Router::add_procedure(const std::string& name, Procedure procedure) {
  std::lock_guard hold(procedures_mutex_);
  procedures_[name] = std::move(procedure);
}

WireReply Router::handle(const WireRequest& received) {
  // The header wins over the query, so a request that has both is judged by the header alone.
  auto key = received.header("apikey");
  if (!key) key = received.query_value("apikey");
  if (!key) return json_reply(401, {{"message", "No API key found in request"}});
  if (*key != anon_key_) return json_reply(401, {{"message", "Invalid API key"}});
  // The gateway consumes a key given in the query; the services behind it never see it.
  WireRequest request = received;
  std::erase_if(request.query, [](const auto& pair) { return pair.first == "apikey"; });
  // Only errors thrown inside the three services become a 500; a path under none of them gets the
  // gateway's 404.
  try {
    if (request.path.starts_with("/auth/v1/")) return handle_auth(request);
    if (request.path.starts_with("/rest/v1/")) return handle_rest(request);
    if (request.path.starts_with("/functions/v1/")) return handle_function(request);
  } catch (const std::exception& e) {
    return json_reply(500, {{"message", std::string("stand-in failure: ") + e.what()}});
  }
  return json_reply(404, {{"message", "no Route matched with those values"}});
}

}  // namespace vestrel::devbackend
