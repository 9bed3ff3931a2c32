#pragma once
// The Beast implementation of WebSocketConnection, shared by the plain and the TLS translation
// units. Internal to net/realtime.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <memory>

#include "net/realtime/websocket_connection.hpp"
#include "net/realtime/websocket_target.hpp"

namespace vestrel::beast_websocket {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// Frames larger than this end the connection; realtime messages are a few hundred bytes.
inline constexpr std::size_t kMaxMessageBytes = 1 << 20;

template <class Stream>
class Connection final : public WebSocketConnection, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  template <class... NextLayerArgs>
  explicit Connection(NextLayerArgs&&... args) : ws_(std::forward<NextLayerArgs>(args)...) {
    ws_.read_message_max(kMaxMessageBytes);
    // The upgrade request carries only what WebSocket needs: no user agent of ours.
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
  }

  websocket::stream<Stream>& ws() { return ws_; }
  // Something the stream uses that must live as long as the connection (the TLS context).
  void keep(std::shared_ptr<void> resource) { kept_ = std::move(resource); }

  asio::awaitable<bool> send_text(std::string text) override {
    const auto keep_alive = this->shared_from_this();
    ws_.text(true);
    const auto [error, written] = co_await ws_.async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
    co_return !error;
  }

  asio::awaitable<bool> send_secret_text(SecretText text) override {
    const auto keep_alive = this->shared_from_this();
    ws_.text(true);
    const std::string_view bytes = text.view();
    const auto [error, written] =
        co_await ws_.async_write(asio::buffer(bytes.data(), bytes.size()), asio::as_tuple(asio::use_awaitable));
    co_return !error;
  }

  asio::awaitable<WebSocketItem> receive() override {
    const auto keep_alive = this->shared_from_this();
    beast::flat_buffer buffer;
    const auto [error, read] = co_await ws_.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    if (error) co_return WebSocketItem{WebSocketItem::Kind::Ended, {}};
    if (!ws_.got_text()) co_return WebSocketItem{WebSocketItem::Kind::Binary, {}};
    co_return WebSocketItem{WebSocketItem::Kind::Text, beast::buffers_to_string(buffer.data())};
  }

  void drop() override {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
  }

 private:
  std::shared_ptr<void> kept_;  // declared before ws_, so it goes after it
  websocket::stream<Stream> ws_;
};

// Whatever the stream needs between the TCP connection and the upgrade (the TLS handshake).
template <class Stream>
using SecureStep = asio::awaitable<bool> (*)(websocket::stream<Stream>&, const WebSocketTarget&);

struct ConnectAttempt {
  explicit ConnectAttempt(asio::any_io_executor executor) : resolver(std::move(executor)) {}
  tcp::resolver resolver;
  bool settled = false;    // the steps have finished, whatever their outcome
  bool timed_out = false;  // the deadline passed first
};

template <class Stream>
asio::awaitable<bool> connect_steps(std::shared_ptr<Connection<Stream>> connection,
                                    std::shared_ptr<ConnectAttempt> attempt, WebSocketTarget target,
                                    SecureStep<Stream> secure_step) {
  const auto [resolve_error, endpoints] =
      co_await attempt->resolver.async_resolve(target.host, target.port, asio::as_tuple(asio::use_awaitable));
  if (resolve_error || attempt->timed_out) co_return false;
  auto& socket = beast::get_lowest_layer(connection->ws());
  const auto [connect_error, endpoint] =
      co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
  if (connect_error || attempt->timed_out) co_return false;
  if (secure_step != nullptr) {
    const bool secured = co_await secure_step(connection->ws(), target);
    if (!secured || attempt->timed_out) co_return false;
  }
  const auto [upgrade_error] = co_await connection->ws().async_handshake(target.host_header, target.resource,
                                                                          asio::as_tuple(asio::use_awaitable));
  co_return !upgrade_error && !attempt->timed_out;
}

// Resolution, TCP, the secure step and the upgrade, abandoned (resolver cancelled, socket closed)
// when `deadline` passes first.
template <class Stream>
asio::awaitable<std::shared_ptr<WebSocketConnection>> connect_within(std::shared_ptr<Connection<Stream>> connection,
                                                                     WebSocketTarget target,
                                                                     std::chrono::steady_clock::duration deadline,
                                                                     SecureStep<Stream> secure_step) {
  const auto executor = co_await asio::this_coro::executor;
  const auto attempt = std::make_shared<ConnectAttempt>(executor);

  asio::steady_timer timer(executor, deadline);
  // The handler may already be queued when the steps finish, hence the `settled` check.
  auto on_deadline = [attempt, connection](const boost::system::error_code& error) {
    if (error || attempt->settled) return;
    attempt->timed_out = true;
    attempt->resolver.cancel();
    connection->drop();
  };
  timer.async_wait(std::move(on_deadline));

  const bool connected = co_await connect_steps(connection, attempt, std::move(target), secure_step);
  attempt->settled = true;
  timer.cancel();
  if (!connected) {
    connection->drop();
    co_return nullptr;
  }
  co_return connection;
}

}  // namespace vestrel::beast_websocket
