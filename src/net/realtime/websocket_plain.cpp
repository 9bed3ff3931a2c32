// "ws://": the WebSocket straight over TCP.
#include "net/realtime/beast_websocket.hpp"

namespace vestrel {

asio::awaitable<std::shared_ptr<WebSocketConnection>> connect_plain_websocket(
    WebSocketTarget target, std::chrono::steady_clock::duration deadline) {
  using namespace beast_websocket;
  // The connection is made on the calling coroutine's executor; nullptr takes the place of the
  // handshake step that the TLS path passes.
  auto connection = std::make_shared<Connection<tcp::socket>>(co_await asio::this_coro::executor);
  co_return co_await connect_within<tcp::socket>(std::move(connection), std::move(target), deadline, nullptr);
}

}  // namespace vestrel
