// "wss://": the WebSocket over TLS, with the server's certificate checked against the system's
// roots and the host name, and the host name sent for SNI.
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

#include "net/realtime/beast_websocket.hpp"

namespace vestrel {

namespace {

namespace ssl = asio::ssl;
using TlsStream = ssl::stream<beast_websocket::tcp::socket>;

// One context for every connection: the system's roots are loaded once.
ssl::context& tls_client_context() {
  static ssl::context context = [] {
    ssl::context made(ssl::context::tls_client);
    made.set_default_verify_paths();
    made.set_verify_mode(ssl::verify_peer);
    return made;
  }();
  return context;
}

asio::awaitable<bool> tls_handshake(beast_websocket::websocket::stream<TlsStream>& ws, const WebSocketTarget& target) {
  auto& tls = ws.next_layer();
  tls.set_verify_callback(ssl::host_name_verification(target.host));
  if (SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str()) != 1) co_return false;
  const auto [error] = co_await tls.async_handshake(ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  co_return !error;
}

}  // namespace

asio::awaitable<std::shared_ptr<WebSocketConnection>> connect_tls_websocket(
    WebSocketTarget target, std::chrono::steady_clock::duration deadline) {
  using namespace beast_websocket;
  auto connection = std::make_shared<Connection<TlsStream>>(co_await asio::this_coro::executor, tls_client_context());
  co_return co_await connect_within<TlsStream>(std::move(connection), std::move(target), deadline, &tls_handshake);
}

}  // namespace vestrel
