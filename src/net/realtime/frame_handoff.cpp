/*
 * A single-slot hand-off built on two timers used only as wake-up signals. put() fills the slot,
 * cancels the loop's timer, then parks on the reader's timer until take() or close() empties the
 * slot.
 */
#include "net/realtime/frame_handoff.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vestrel {

FrameHandoff::FrameHandoff(asio::any_io_executor executor)
    : loop_wakeup_(executor), reader_wakeup_(std::move(executor)) {}

asio::awaitable<void> FrameHandoff::put(WebSocketItem item) {
  if (closed_) co_return;
  slot_ = std::move(item);
  loop_wakeup_.cancel();
  while (slot_.has_value() && !closed_) {
    // Expiring at max means only a cancel wakes the reader; the loop checks again after each wake.
    reader_wakeup_.expires_at(std::chrono::steady_clock::time_point::max());
    co_await reader_wakeup_.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

WebSocketItem FrameHandoff::take() {
  // The slot must hold an item (has_item()).
  WebSocketItem item = std::move(*slot_);
  slot_.reset();
  reader_wakeup_.cancel();
  return item;
}

asio::awaitable<void> FrameHandoff::wait_for_item(std::chrono::steady_clock::time_point until) {
  // This returns at once when an item already waits, since the earlier cancel would not wake a
  // later wait.
  if (slot_.has_value()) co_return;
  loop_wakeup_.expires_at(until);
  co_await loop_wakeup_.async_wait(asio::as_tuple(asio::use_awaitable));
}

void FrameHandoff::close() {
  closed_ = true;
  slot_.reset();
  reader_wakeup_.cancel();
}

}  // namespace vestrel
