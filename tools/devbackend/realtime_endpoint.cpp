/*
 * Provides a WebSocket test endpoint that speaks Phoenix channel messages: heartbeat, phx_join,
 * access_token, broadcast and phx_close. RealtimeEndpoint::serve receives a socket and the HTTP
 * upgrade request already read from it. serve then refuses, stalls or accepts the upgrade
 * according to the path, the apikey and the current UpgradeMode. Each accepted Session runs four
 * coroutines on one executor: a reader that dispatches text to State::handle_text, a writer that
 * drains the outbox, a silence watch and a token watch. Test-thread calls post work to that
 * executor, and test-facing counters sit behind State's mutex. RealtimeTestServer accepts TCP on
 * loopback, reads the upgrade request and hands it to the endpoint. It can also terminate TLS on a
 * second port and relay the bytes to the plain port.
 */
#include "devbackend/realtime_endpoint.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/url/parse.hpp>
#include <array>
#include <limits>
#include <map>
#include <mutex>

namespace vestrel::test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kPath = "/realtime/v1/websocket";
// A joined topic must be this prefix followed by the user id that the token check returns. For
// example, user u1 must join realtime:vault:u1.
constexpr std::string_view kTopicPrefix = "realtime:vault:";

struct OutFrame {
  FrameKind kind = FrameKind::Text;
  std::string payload;
};

class Session {
 public:
  // The outbox capacity is the largest size_t, so try_send only fails once the outbox is closed.
  // After drop, frames are discarded without notice.
  Session(tcp::socket socket, std::uint64_t id)
      : ws(std::move(socket)),
        outbox(ws.get_executor(), std::numeric_limits<std::size_t>::max()),
        silence(ws.get_executor()),
        token_watch(ws.get_executor()),
        id(id) {}

  // Frames are queued rather than written here, because write_frames is the only coroutine that
  // writes to ws.
  void send(OutFrame frame) { outbox.try_send(boost::system::error_code{}, std::move(frame)); }
  void send_json(const Json& message) { send({FrameKind::Text, message.dump()}); }

  // Without a close frame; ends the reader, the writer and the silence watch.
  void drop() {
    ended = true;
    boost::system::error_code ignored;
    // This closes the TCP socket under the WebSocket stream. The pending read fails and
    // run_session cleans up. The cancelled timers and the closed outbox end the other three
    // coroutines.
    ws.next_layer().close(ignored);
    silence.cancel();
    token_watch.cancel();
    outbox.close();
  }

  websocket::stream<tcp::socket> ws;
  asio::experimental::channel<void(boost::system::error_code, OutFrame)> outbox;
  asio::steady_timer silence;
  asio::steady_timer token_watch;
  const std::uint64_t id;
  std::string topic;  // the joined topic; empty before a join is accepted and after the channel ended
  std::string user_id;
  std::string token;  // the last token accepted for the channel
  // The watch coroutines check this flag, because a cancellation from drop and a cancellation from
  // a heartbeat both arrive as the same error.
  bool ended = false;
};

std::string string_member(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json reply(const Json& ref, std::string_view topic, std::string_view status, Json response) {
  return Json{{"event", "phx_reply"},
              {"payload", {{"response", std::move(response)}, {"status", status}}},
              {"ref", ref},
              {"topic", topic}};
}

}  // namespace

struct RealtimeEndpoint::State {
  State(asio::any_io_executor ex, RealtimeEndpointOptions opts) : executor(std::move(ex)), options(std::move(opts)) {}

  const asio::any_io_executor executor;
  const RealtimeEndpointOptions options;

  // On the executor only.
  std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
  // Stalled upgrades are sockets that get no answer and are kept open until drop_all_now closes
  // them.
  std::vector<std::shared_ptr<tcp::socket>> stalled;

  // Guards the fields below it, which test threads read through the accessors while the executor
  // updates them.
  mutable std::mutex mutex;
  UpgradeMode mode = UpgradeMode::Accept;
  std::vector<ReceivedText> received;
  std::size_t upgrade_requests = 0;
  std::vector<Clock::time_point> accepted;
  std::uint64_t last_connection = 0;
  std::size_t open = 0;

  template <class Visit>
  void for_each_session(Visit visit) {
    for (auto& [id, weak] : sessions) {
      if (auto session = weak.lock()) visit(*session);
    }
  }

  void drop_all_now() {
    for_each_session([](Session& session) { session.drop(); });
    for (auto& socket : stalled) {
      boost::system::error_code ignored;
      socket->close(ignored);
    }
    stalled.clear();
  }

  void handle_text(Session& session, const std::string& text) {
    // Parsing without exceptions turns bad JSON into a discarded value, and non-object messages
    // are ignored too.
    const Json message = Json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return;
    const std::string event = string_member(message, "event");
    const std::string topic = string_member(message, "topic");
    const Json ref = message.contains("ref") ? message["ref"] : Json(nullptr);
    const Json* payload = message.contains("payload") ? &message["payload"] : nullptr;
    const std::string token = payload != nullptr && payload->is_object() ? string_member(*payload, "access_token") : "";

    if (event == "heartbeat" && topic == "phoenix") {
      // Setting a new expiry cancels the pending wait. watch_silence sees that as a cancellation
      // and waits again.
      session.silence.expires_after(options.silence_limit);  // the watch starts over
      if (options.answer_heartbeats) session.send_json(reply(ref, "phoenix", "ok", Json::object()));
    } else if (event == "phx_join") {
      // check_token returns the token's user id or the reason it failed. That reason is sent back
      // as the error reply.
      const auto user = options.check_token(token);
      if (!user) {
        session.send_json(reply(ref, topic, "error", {{"reason", user.error()}}));
      } else if (topic != std::string(kTopicPrefix) + *user) {
        session.send_json(reply(ref, topic, "error",
                                {{"reason", "Unauthorized: You do not have permissions to read from this Channel topic: " + topic}}));
      } else {
        // A join replaces any earlier channel on this session. After it, broadcasts for this topic
        // reach the session and watch_token starts checking the token.
        session.topic = topic;
        session.user_id = *user;
        session.token = token;
        session.send_json(reply(ref, topic, "ok", {{"postgres_changes", Json::array()}}));
        session.send_json({{"event", "presence_state"}, {"payload", Json::object()}, {"ref", nullptr}, {"topic", topic}});
      }
    } else if (event == "access_token" && !session.topic.empty()) {
      const auto user = options.check_token(token);
      if (user && *user == session.user_id) {
        session.token = token;
        return;  // accepted without an answer
      }
      end_channel(session, user ? "Token claims do not match the channel's user" : user.error(), ref);
    }
  }

  // The channel's token no longer passes: the service says why and closes the channel (the
  // socket itself stays open).
  static void end_channel(Session& session, const std::string& reason, const Json& ref) {
    session.send_json({{"event", "system"},
                       {"payload",
                        {{"channel", session.topic.substr(std::string_view("realtime:").size())},
                         {"extension", "system"},
                         {"message", reason},
                         {"status", "error"}}},
                       {"ref", nullptr},
                       {"topic", session.topic}});
    // phx_close echoes the ref of the access_token message that ended the channel. From
    // watch_token the ref is null.
    session.send_json({{"event", "phx_close"}, {"payload", Json::object()}, {"ref", ref}, {"topic", session.topic}});
    // Clearing topic stops broadcasts to this session and makes watch_token skip it until the next
    // successful join.
    session.topic.clear();
    session.user_id.clear();
    session.token.clear();
  }
};

namespace {

using StatePtr = std::shared_ptr<RealtimeEndpoint::State>;

asio::awaitable<void> write_frames(std::shared_ptr<Session> session) {
  for (;;) {
    // The receive fails once drop closes the outbox, and that ends the writer.
    auto [error, frame] = co_await session->outbox.async_receive(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    boost::system::error_code write_error;
    switch (frame.kind) {
      case FrameKind::Text:
      case FrameKind::Binary: {
        // The stream's text flag applies to the next write, so it is set before every frame.
        session->ws.text(frame.kind == FrameKind::Text);
        auto [e, n] = co_await session->ws.async_write(asio::buffer(frame.payload), asio::as_tuple(asio::use_awaitable));
        write_error = e;
        break;
      }
      case FrameKind::Ping: {
        // Ping frames are sent with an empty payload.
        auto [e] = co_await session->ws.async_ping({}, asio::as_tuple(asio::use_awaitable));
        write_error = e;
        break;
      }
      case FrameKind::Close: {
        auto [e] = co_await session->ws.async_close(websocket::close_code::normal, asio::as_tuple(asio::use_awaitable));
        write_error = e;
        break;
      }
    }
    if (write_error) {
      session->drop();
      co_return;
    }
  }
}

// Drops a session that stays silent for silence_limit. Each heartbeat moves the deadline forward.
asio::awaitable<void> watch_silence(StatePtr state, std::shared_ptr<Session> session) {
  session->silence.expires_after(state->options.silence_limit);
  for (;;) {
    auto [error] = co_await session->silence.async_wait(asio::as_tuple(asio::use_awaitable));
    if (session->ended) co_return;
    // A timer that expires without error means no heartbeat arrived in time, so the socket is
    // dropped without a close frame.
    if (!error) {
      session->drop();
      co_return;
    }
    // Cancelled by a heartbeat, which set the next expiry.
  }
}

// Ends a joined channel once its token has expired.
asio::awaitable<void> watch_token(StatePtr state, std::shared_ptr<Session> session) {
  for (;;) {
    // The token is re-checked every token_check_interval. A failed check ends the channel but
    // leaves the socket open.
    session->token_watch.expires_after(state->options.token_check_interval);
    auto [error] = co_await session->token_watch.async_wait(asio::as_tuple(asio::use_awaitable));
    if (error || session->ended) co_return;
    if (session->topic.empty()) continue;
    const auto user = state->options.check_token(session->token);
    if (!user) RealtimeEndpoint::State::end_channel(*session, user.error(), nullptr);
  }
}

asio::awaitable<void> run_session(StatePtr state, std::shared_ptr<Session> session,
                                  http::request<http::string_body> request) {
  // The handshake answers the upgrade request that was already read. If it fails, the session
  // never counts as accepted or open.
  auto [accept_error] = co_await session->ws.async_accept(request, asio::as_tuple(asio::use_awaitable));
  if (accept_error) co_return;
  {
    std::lock_guard lock(state->mutex);
    state->accepted.push_back(Clock::now());
    ++state->open;
  }
  // Registration happens on the executor, like every other access to sessions.
  state->sessions[session->id] = session;
  asio::co_spawn(state->executor, write_frames(session), asio::detached);
  asio::co_spawn(state->executor, watch_silence(state, session), asio::detached);
  asio::co_spawn(state->executor, watch_token(state, session), asio::detached);

  beast::flat_buffer buffer;
  for (;;) {
    auto [read_error, size] = co_await session->ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
    if (read_error) break;
    // Only text frames are recorded and handled. Other data frames are read and thrown away.
    if (session->ws.got_text()) {
      std::string text = beast::buffers_to_string(buffer.data());
      {
        std::lock_guard lock(state->mutex);
        // Each text is recorded before it is handled, so tests can see messages that the handler
        // ignores or rejects.
        state->received.push_back({session->id, text});
      }
      state->handle_text(*session, text);
    }
    buffer.consume(buffer.size());
  }
  // The session is dropped in case the read ended for some other reason, so the writer and watches
  // also stop before the open count goes down.
  session->drop();
  state->sessions.erase(session->id);
  std::lock_guard lock(state->mutex);
  --state->open;
}

asio::awaitable<void> refuse_upgrade(std::shared_ptr<tcp::socket> socket, http::status status, std::string body,
                                     unsigned version) {
  // The refusal uses the same HTTP version as the request, and it closes the connection.
  http::response<http::string_body> response(status, version);
  response.set(http::field::content_type, "application/json");
  response.body() = std::move(body);
  response.prepare_payload();
  response.keep_alive(false);
  // Any write error is ignored, because the socket is closed right after in either case.
  co_await http::async_write(*socket, response, asio::as_tuple(asio::use_awaitable));
  boost::system::error_code ignored;
  socket->shutdown(tcp::socket::shutdown_both, ignored);
  socket->close(ignored);
}

}  // namespace

RealtimeEndpoint::RealtimeEndpoint(asio::any_io_executor executor, RealtimeEndpointOptions options)
    : state_(std::make_shared<State>(std::move(executor), std::move(options))) {}

RealtimeEndpoint::~RealtimeEndpoint() {
  // The lambda copies the shared state, so it outlives the endpoint until the posted drop has run.
  asio::post(state_->executor, [state = state_] { state->drop_all_now(); });
}

void RealtimeEndpoint::serve(tcp::socket socket, http::request<http::string_body> request) {
  UpgradeMode mode;
  {
    std::lock_guard lock(state_->mutex);
    // Every upgrade request is counted, including refused and stalled ones. The mode is read once
    // under the lock.
    ++state_->upgrade_requests;
    mode = state_->mode;
  }
  // The socket goes into a shared_ptr, so a detached refusal or the stalled list can own it.
  auto held = std::make_shared<tcp::socket>(std::move(socket));
  const auto target = boost::urls::parse_origin_form(request.target());
  std::string api_key;
  if (target) {
    if (const auto found = target->params().find("apikey"); found != target->params().end()) {
      api_key = (*found).value;
    }
  }
  const unsigned version = request.version();
  // The checks run in this order: a wrong path or a request that is not an upgrade gets 404, then
  // a wrong apikey gets 401, then the Refuse mode gets 503.
  if (!target || target->path() != kPath || !websocket::is_upgrade(request)) {
    asio::co_spawn(state_->executor, refuse_upgrade(held, http::status::not_found, R"({"message":"no route"})", version),
                   asio::detached);
  } else if (api_key != state_->options.api_key) {
    asio::co_spawn(state_->executor,
                   refuse_upgrade(held, http::status::unauthorized, R"({"message":"Invalid API key"})", version),
                   asio::detached);
  } else if (mode == UpgradeMode::Refuse) {
    asio::co_spawn(state_->executor,
                   refuse_upgrade(held, http::status::service_unavailable, R"({"message":"unavailable"})", version),
                   asio::detached);
  } else if (mode == UpgradeMode::Stall) {
    // The stalled list is modified here directly, so serve must be called on the endpoint's
    // executor, as read_upgrade_request does.
    state_->stalled.push_back(std::move(held));
  } else {
    std::uint64_t id;
    {
      std::lock_guard lock(state_->mutex);
      // Connection ids start at 1 and are never reused within an endpoint.
      id = ++state_->last_connection;
    }
    auto session = std::make_shared<Session>(std::move(*held), id);
    asio::co_spawn(state_->executor, run_session(state_, std::move(session), std::move(request)), asio::detached);
  }
}

void RealtimeEndpoint::set_upgrade_mode(UpgradeMode mode) {
  std::lock_guard lock(state_->mutex);
  state_->mode = mode;
}

void RealtimeEndpoint::broadcast_push(std::string_view user_id, Json payload) {
  std::string topic = std::string(kTopicPrefix) + std::string(user_id);
  // The work is posted so that sessions and their topics are only touched on the executor.
  asio::post(state_->executor, [state = state_, topic = std::move(topic), payload = std::move(payload)] {
    const Json message{{"event", "broadcast"},
                       {"payload", {{"event", "push"}, {"payload", payload}, {"type", "broadcast"}}},
                       {"ref", nullptr},
                       {"topic", topic}};
    state->for_each_session([&](Session& session) {
      // Only sessions joined to this user's topic receive the push. A closed channel has an empty
      // topic and does not match.
      if (session.topic == topic) session.send_json(message);
    });
  });
}

void RealtimeEndpoint::send_to_all(FrameKind kind, std::string payload) {
  asio::post(state_->executor, [state = state_, kind, payload = std::move(payload)] {
    // Every live session gets the frame whether it has joined or not. A Close frame goes through
    // async_close.
    state->for_each_session([&](Session& session) { session.send({kind, payload}); });
  });
}

void RealtimeEndpoint::drop_all() {
  asio::post(state_->executor, [state = state_] { state->drop_all_now(); });
}

// Each accessor returns a copy taken under the lock, so callers can read it while sessions keep
// running.
std::vector<ReceivedText> RealtimeEndpoint::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::size_t RealtimeEndpoint::upgrade_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->upgrade_requests;
}

std::vector<Clock::time_point> RealtimeEndpoint::accepted_upgrades() const {
  std::lock_guard lock(state_->mutex);
  return state_->accepted;
}

std::size_t RealtimeEndpoint::open_connections() const {
  std::lock_guard lock(state_->mutex);
  return state_->open;
}

// ---- RealtimeTestServer

namespace {

asio::awaitable<void> read_upgrade_request(tcp::socket socket, RealtimeEndpoint* endpoint) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // One HTTP request is read. On failure the socket is closed when it goes out of scope.
  auto [error, size] = co_await http::async_read(socket, buffer, request, asio::as_tuple(asio::use_awaitable));
  if (error) co_return;
  endpoint->serve(std::move(socket), std::move(request));
}

// The acceptor and endpoint are raw pointers, so both must outlive io_.run. The destructor joins
// the thread before members are destroyed.
asio::awaitable<void> accept_connections(tcp::acceptor* acceptor, RealtimeEndpoint* endpoint) {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    asio::co_spawn(acceptor->get_executor(), read_upgrade_request(std::move(socket), endpoint), asio::detached);
  }
}

}  // namespace

namespace {

using TlsStream = asio::ssl::stream<tcp::socket>;

// Copies bytes from one side to the other until either fails, then closes both.
template <class From, class To>
asio::awaitable<void> pump(std::shared_ptr<From> from, std::shared_ptr<To> to, std::shared_ptr<tcp::socket> inner,
                           std::shared_ptr<TlsStream> outer) {
  // Relays up to 16 KiB per read. Closing both sockets makes the pump running the other way fail
  // and stop as well.
  std::array<char, 16384> buffer{};
  for (;;) {
    auto [read_error, read] = co_await from->async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (read_error) break;
    auto [write_error, written] =
        co_await asio::async_write(*to, asio::buffer(buffer.data(), read), asio::as_tuple(asio::use_awaitable));
    if (write_error) break;
  }
  boost::system::error_code ignored;
  inner->close(ignored);
  outer->lowest_layer().close(ignored);
}

// Ends TLS for one connection and relays it to the plain endpoint at `inner_endpoint`.
asio::awaitable<void> relay_tls(tcp::socket socket, std::shared_ptr<asio::ssl::context> context,
                                tcp::endpoint inner_endpoint) {
  auto outer = std::make_shared<TlsStream>(std::move(socket), *context);
  auto [handshake_error] =
      co_await outer->async_handshake(asio::ssl::stream_base::server, asio::as_tuple(asio::use_awaitable));
  if (handshake_error) co_return;
  auto inner = std::make_shared<tcp::socket>(outer->get_executor());
  // Every TLS connection opens its own plain connection to the WebSocket acceptor, so TLS clients
  // reach the same endpoint.
  auto [connect_error] = co_await inner->async_connect(inner_endpoint, asio::as_tuple(asio::use_awaitable));
  if (connect_error) co_return;
  // The client-to-inner direction runs detached, and this coroutine carries the inner-to-client
  // direction. The shared pointers keep both streams alive until both pumps end.
  asio::co_spawn(outer->get_executor(), pump(outer, inner, inner, outer), asio::detached);
  co_await pump(inner, outer, inner, outer);
}

asio::awaitable<void> accept_tls_connections(tcp::acceptor* acceptor, std::shared_ptr<asio::ssl::context> context,
                                             tcp::endpoint inner_endpoint) {
  for (;;) {
    auto [error, socket] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    asio::co_spawn(acceptor->get_executor(), relay_tls(std::move(socket), context, inner_endpoint), asio::detached);
  }
}

}  // namespace

// The acceptor binds to loopback on a port chosen by the system when it is constructed, so its
// port is known before any coroutine starts.
RealtimeTestServer::RealtimeTestServer(RealtimeEndpointOptions options, std::optional<RealtimeTlsIdentity> tls)
    : acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)),
      endpoint_(std::make_unique<RealtimeEndpoint>(io_.get_executor(), std::move(options))) {
  asio::co_spawn(io_, accept_connections(&acceptor_, endpoint_.get()), asio::detached);
  if (tls) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    context->use_certificate_chain(asio::buffer(tls->certificate_pem));
    context->use_private_key(asio::buffer(tls->private_key_pem), asio::ssl::context::pem);
    // The TLS acceptor listens on a second loopback port and relays to the plain acceptor's
    // endpoint.
    tls_acceptor_.emplace(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    asio::co_spawn(io_, accept_tls_connections(&*tls_acceptor_, std::move(context), acceptor_.local_endpoint()),
                   asio::detached);
  }
  thread_ = std::thread([this] { io_.run(); });
}

RealtimeTestServer::~RealtimeTestServer() {
  // Stopping the io_context ends all coroutines without close frames. Their frames are destroyed
  // with io_.
  io_.stop();
  thread_.join();
}

std::string RealtimeTestServer::base_url() const {
  // When TLS is on, tests get the TLS port, although the plain port still accepts connections.
  if (tls_acceptor_) return "https://127.0.0.1:" + std::to_string(tls_acceptor_->local_endpoint().port());
  return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
}

}  // namespace vestrel::test_support
