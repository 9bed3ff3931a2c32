#pragma once
// Where a WebSocket URL points, split for the connection steps. Internal to net/realtime.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vestrel {

struct WebSocketTarget {
  bool tls = false;
  std::string host;         // for name resolution and the TLS name check (IPv6 without brackets)
  std::string port;         // given or the scheme's default
  std::string host_header;  // host and port as written in the URL
  std::string resource;     // path and query
};

// None unless the URL is an absolute "ws://" or "wss://" URL with a host.
std::optional<WebSocketTarget> parse_websocket_target(std::string_view url);

class WebSocketConnection;

// The two halves of connect_websocket, each in a translation unit of its own (Beast is slow to
// compile).
boost::asio::awaitable<std::shared_ptr<WebSocketConnection>> connect_plain_websocket(
    WebSocketTarget target, std::chrono::steady_clock::duration deadline);
boost::asio::awaitable<std::shared_ptr<WebSocketConnection>> connect_tls_websocket(
    WebSocketTarget target, std::chrono::steady_clock::duration deadline, std::string ca_file);

}  // namespace vestrel
