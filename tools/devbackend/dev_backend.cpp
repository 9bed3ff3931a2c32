#include "devbackend/dev_backend.hpp"

namespace vestrel::devbackend {

DevBackend::DevBackend(DevBackendOptions options)
    : options_(std::move(options)),
      mailbox_(options_.print_emails),
      store_(options_.database, clock_, options_.access_token_lifetime),
      router_(store_, mailbox_, options_.anon_key),
      events_(options_.database),
      server_(router_, faults_, log_) {
  // Only `pull_events` and `push_events` are served by the EventLog; both receive the Caller the
  // router resolved from the request's token.
  router_.add_procedure("pull_events", [this](const Caller& caller, const nlohmann::json& args, BackendStore&) {
    return events_.pull(caller, args);
  });
  router_.on_user_deleted([this](const std::string& user_id) { events_.delete_user(user_id); });
  router_.add_procedure("push_events", [this](const Caller& caller, const nlohmann::json& args, BackendStore&) {
    // Each accepted push is broadcast to the pushing user's realtime subscribers; `push` calls
    // this after its lock is released.
    return events_.push(caller, args, [this](const std::string& user_id) { realtime_->broadcast_push(user_id); });
  });

  // The realtime service runs on a thread of its own; an upgraded connection moves there.
  test_support::RealtimeEndpointOptions realtime_options;
  realtime_options.api_key = options_.anon_key;
  // Realtime connections authenticate with the same access tokens as HTTP. Any token `caller_for`
  // refuses, unknown or expired, gets the same "Token has expired" text.
  realtime_options.check_token = [this](std::string_view token) -> std::expected<std::string, std::string> {
    auto caller = store_.caller_for(std::string(token));
    if (!caller) return std::unexpected(std::string("Token has expired"));
    return caller->user_id;
  };
  realtime_ = std::make_unique<test_support::RealtimeEndpoint>(realtime_io_.get_executor(), std::move(realtime_options));
  server_.set_upgrade_handler("/realtime/v1/websocket", [this](boost::asio::ip::tcp::socket socket,
                                                               boost::beast::http::request<boost::beast::http::string_body> request) {
    const auto protocol = socket.local_endpoint().protocol();
    // Releasing the native handle into a socket bound to `realtime_io_` hands the connection to
    // the realtime thread. The HTTP server's socket then no longer owns it.
    boost::asio::ip::tcp::socket moved(realtime_io_, protocol, socket.release());
    boost::asio::post(realtime_io_, [this, moved = std::move(moved), request = std::move(request)]() mutable {
      realtime_->serve(std::move(moved), std::move(request));
    });
  });
}

std::expected<std::unique_ptr<DevBackend>, std::string> DevBackend::start(DevBackendOptions options) {
  std::unique_ptr<DevBackend> backend;
  try {
    backend.reset(new DevBackend(std::move(options)));
  } catch (const std::exception& e) {
    // Any exception thrown while constructing the members, including by the store and event log
    // opening `options.database`, is reported as a database error.
    return std::unexpected(std::string("cannot open the database: ") + e.what());
  }
  auto port = backend->server_.start(backend->options_.port, backend->options_.tls);
  if (!port) return std::unexpected(port.error());
  backend->port_ = *port;
  backend->realtime_thread_ = std::thread([io = &backend->realtime_io_] {
    // The work guard keeps `run()` from returning while no connection is open, so the thread lives
    // until `stop` calls `realtime_io_.stop()`.
    auto work = boost::asio::make_work_guard(*io);
    io->run();
  });
  return backend;
}

DevBackend::~DevBackend() { stop(); }

void DevBackend::stop() {
  server_.stop();  // no request can reach the event log or the realtime endpoint after this
  if (realtime_thread_.joinable()) {
    // Work is posted rather than done here because `realtime_` belongs to the realtime thread.
    // After the join, `joinable()` is false, so a second `stop` skips this block.
    boost::asio::post(realtime_io_, [this] {
      realtime_.reset();  // queues the drop of every realtime connection ahead of the stop below
      boost::asio::post(realtime_io_, [this] { realtime_io_.stop(); });
    });
    realtime_thread_.join();
  }
}

std::string DevBackend::base_url() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace vestrel::devbackend
