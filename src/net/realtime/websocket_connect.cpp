/*
 * Splits a WebSocket URL into the pieces the connection steps need and sends the connect down the
 * TLS or the plain path according to its scheme. An unusable URL gives a null connection before
 * any network step is taken.
 */
#include <boost/url/parse.hpp>

#include "net/realtime/websocket_connection.hpp"
#include "net/realtime/websocket_target.hpp"

namespace vestrel {

std::optional<WebSocketTarget> parse_websocket_target(std::string_view url) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
  WebSocketTarget target;
  switch (parsed->scheme_id()) {
    case boost::urls::scheme::ws: target.tls = false; break;
    case boost::urls::scheme::wss: target.tls = true; break;
    default: return std::nullopt;
  }
  target.host = parsed->host_address();
  target.port = parsed->has_port() ? std::string(parsed->port()) : (target.tls ? "443" : "80");
  if (target.port.empty()) return std::nullopt;
  target.host_header = parsed->encoded_host_and_port();
  target.resource = parsed->encoded_target();
  if (target.resource.empty()) target.resource = "/";
  return target;
}

asio::awaitable<std::shared_ptr<WebSocketConnection>> connect_websocket(std::string url,
                                                                        std::chrono::steady_clock::duration deadline,
                                                                        std::string ca_file) {
  const auto target = parse_websocket_target(url);
  if (!target) co_return nullptr;
  if (target->tls) co_return co_await connect_tls_websocket(*target, deadline, std::move(ca_file));
  co_return co_await connect_plain_websocket(*target, deadline);
}

}  // namespace vestrel
