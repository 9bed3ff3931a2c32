// "wss://": the WebSocket over TLS 1.2 or later, with the server's certificate checked against the
// system's roots and the host name, and the host name sent for SNI.
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "net/realtime/beast_websocket.hpp"

namespace vestrel {

namespace {

namespace ssl = asio::ssl;
using TlsStream = ssl::stream<beast_websocket::tcp::socket>;

// TLS 1.2 at least, whatever the system's OpenSSL configuration allows; peers verified against the
// system's roots, or against `ca_file` alone when one is given (tests). None when the roots or the
// file cannot be loaded.
std::shared_ptr<ssl::context> make_tls_client_context(const std::string& ca_file) {
  auto made = std::make_shared<ssl::context>(ssl::context::tls_client);
  if (SSL_CTX_set_min_proto_version(made->native_handle(), TLS1_2_VERSION) != 1) return nullptr;
  boost::system::error_code error;
  if (ca_file.empty()) {
    made->set_default_verify_paths(error);
  } else {
    made->load_verify_file(ca_file, error);
  }
  if (error) return nullptr;
  made->set_verify_mode(ssl::verify_peer);
  return made;
}

// One context for every connection to the system's roots: they are loaded once.
std::shared_ptr<ssl::context> tls_client_context(const std::string& ca_file) {
  if (!ca_file.empty()) return make_tls_client_context(ca_file);
  static const std::shared_ptr<ssl::context> system_roots = make_tls_client_context({});
  return system_roots;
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
    WebSocketTarget target, std::chrono::steady_clock::duration deadline, std::string ca_file) {
  using namespace beast_websocket;
  auto context = tls_client_context(ca_file);
  if (!context) co_return nullptr;
  // The connection keeps the context it was made with alive.
  auto connection = std::make_shared<Connection<TlsStream>>(co_await asio::this_coro::executor, *context);
  connection->keep(std::move(context));
  co_return co_await connect_within<TlsStream>(std::move(connection), std::move(target), deadline, &tls_handshake);
}

}  // namespace vestrel
