#pragma once
// Hands received items from the connection's one reader task to the channel's loop, one at a
// time: the reader puts an item and waits until the loop has taken it, so frames stay in the
// connection while the loop is busy, and a pending read is never cancelled to make the loop
// wait for something else. Both sides run on one single-threaded executor.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <optional>

#include "net/realtime/websocket_connection.hpp"

namespace vestrel {

class FrameHandoff {
 public:
  explicit FrameHandoff(asio::any_io_executor executor);

  // Reader side: offers the item and returns once the loop took it, or once the hand-off closed.
  asio::awaitable<void> put(WebSocketItem item);

  // Loop side.
  bool has_item() const { return slot_.has_value(); }
  WebSocketItem take();
  // Waits until an item arrives or `until` passes, whichever is first; returns early also when an
  // item already waits. Spurious returns are possible: callers look again.
  asio::awaitable<void> wait_for_item(std::chrono::steady_clock::time_point until);

  // The loop is gone: a reader waiting in put() returns, later puts return at once.
  void close();

 private:
  std::optional<WebSocketItem> slot_;
  bool closed_ = false;
  asio::steady_timer loop_wakeup_;    // the loop waits on it; cancelled when an item arrives
  asio::steady_timer reader_wakeup_;  // the reader waits on it; cancelled when the item is taken
};

}  // namespace vestrel
