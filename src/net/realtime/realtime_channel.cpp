#include "net/realtime/realtime_channel.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <cstdint>
#include <exception>
#include <span>
#include <memory>
#include <string>

#include "core/async/catch_up_ticker.hpp"
#include "base/random.hpp"
#include "net/realtime/frame_handoff.hpp"
#include "net/realtime/realtime_messages.hpp"
#include "net/realtime/websocket_connection.hpp"

namespace vestrel {

namespace {

using Clock = std::chrono::steady_clock;

// The connection's one reader: every received item goes to the loop, the last one being Ended.
asio::awaitable<void> read_frames(std::shared_ptr<WebSocketConnection> connection,
                                  std::shared_ptr<FrameHandoff> handoff) {
  for (;;) {
    WebSocketItem item = co_await connection->receive();
    const bool ended = item.kind == WebSocketItem::Kind::Ended;
    co_await handoff->put(std::move(item));
    if (ended) co_return;
  }
}

bool coin_flip() {
  std::uint8_t byte = 0;
  fill_random(std::span(&byte, 1));
  return (byte & 1) != 0;
}

// However a run ends, an abort included, the connection is dropped without a close frame and a
// reader waiting to hand over an item is let go.
struct DropOnExit {
  DropOnExit(std::shared_ptr<WebSocketConnection> c, std::shared_ptr<FrameHandoff> h)
      : connection(std::move(c)), handoff(std::move(h)) {}
  DropOnExit(const DropOnExit&) = delete;
  DropOnExit& operator=(const DropOnExit&) = delete;
  ~DropOnExit() {
    connection->drop();
    handoff->close();
  }

  const std::shared_ptr<WebSocketConnection> connection;
  const std::shared_ptr<FrameHandoff> handoff;
};

// The state of one connected run after its join went out.
class JoinedRun {
 public:
  JoinedRun(RealtimeBackend& backend, RequestSync& request_sync, WebSocketConnection& connection, std::string topic,
            SecretText joined_with_token)
      : backend_(backend),
        request_sync_(request_sync),
        connection_(connection),
        topic_(std::move(topic)),
        last_sent_token_(std::move(joined_with_token)) {}

  // False when the run must end.
  asio::awaitable<bool> heartbeat_step() {
    ++ref_;
    if (!co_await connection_.send_text(heartbeat_message(ref_))) co_return false;
    // Asking at every tick lets the channel itself bring about a refresh near expiry.
    std::optional<SecretText> token = co_await backend_.valid_access_token();
    if (!token || *token == last_sent_token_) co_return true;
    ++ref_;
    if (!co_await connection_.send_secret_text(access_token_message(topic_, ref_, token->view()))) co_return false;
    last_sent_token_ = std::move(*token);
    co_return true;
  }

  // False when the run must end.
  bool handle(const WebSocketItem& item) {
    switch (item.kind) {
      case WebSocketItem::Kind::Ended: return false;
      case WebSocketItem::Kind::Binary: return true;
      case WebSocketItem::Kind::Text: break;
    }
    switch (judge_text_frame(item.text)) {
      case FrameVerdict::Ignore: return true;
      case FrameVerdict::RequestSync: request_sync_(); return true;
      case FrameVerdict::EndRun: return false;
    }
    return false;
  }

 private:
  RealtimeBackend& backend_;
  RequestSync& request_sync_;
  WebSocketConnection& connection_;
  const std::string topic_;
  SecretText last_sent_token_;
  std::uint64_t ref_ = 1;  // the join's
};

}  // namespace

asio::awaitable<void> run_realtime_channel(RealtimeBackend backend, RequestSync request_sync, Uuid user_id,
                                           RealtimeTimings timings) {
  std::optional<SecretText> token = co_await backend.valid_access_token();
  if (!token) co_return;
  const std::string url = realtime_url(backend.base_url, backend.anon_key);
  if (!realtime_url_keeps_token_safe(url)) co_return;

  const std::shared_ptr<WebSocketConnection> connection =
      co_await connect_websocket(url, timings.connect_deadline, backend.test_ca_file);
  if (!connection) co_return;
  const auto executor = co_await asio::this_coro::executor;
  const DropOnExit drop_on_exit{connection, std::make_shared<FrameHandoff>(executor)};
  FrameHandoff& handoff = *drop_on_exit.handoff;

  std::string topic = vault_topic(user_id.to_string());
  if (!co_await connection->send_secret_text(join_message(topic, token->view()))) co_return;
  JoinedRun run(backend, request_sync, *connection, std::move(topic), std::move(*token));
  asio::co_spawn(executor, read_frames(connection, drop_on_exit.handoff), asio::detached);

  // The heartbeat schedule is fixed: a tick that fell due while the loop was busy is taken at the
  // next pass, and overdue ticks come one per pass until the schedule has caught up.
  CatchUpTicker heartbeat(timings.heartbeat_interval, Clock::now() + timings.heartbeat_interval);
  for (;;) {
    // A wait that had already completed when the task was aborted returns normally: an aborted run
    // must not go on to handle a frame it then finds waiting (and ask for one more sync).
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
      throw boost::system::system_error(asio::error::operation_aborted);
    }
    const bool tick_due = heartbeat.due();
    const bool item_ready = handoff.has_item();
    if (!tick_due && !item_ready) {
      co_await handoff.wait_for_item(heartbeat.next_due());
      continue;
    }
    // Neither source has priority when both are ready.
    if (tick_due && (!item_ready || coin_flip())) {
      heartbeat.take();
      if (!co_await run.heartbeat_step()) co_return;
    } else if (!run.handle(handoff.take())) {
      co_return;
    }
  }
}

asio::awaitable<void> realtime_supervisor(RealtimeBackend backend, RequestSync request_sync, Uuid user_id,
                                          RealtimeTimings timings) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (;;) {
    try {
      co_await run_realtime_channel(backend, request_sync, user_id, timings);
    } catch (const std::exception&) {
      // A run ends quietly whatever ended it. An abort is not lost here: every later wait of
      // this task, the pause first, throws once the task has been cancelled.
    }
    pause.expires_after(timings.pause_between_runs);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace vestrel
