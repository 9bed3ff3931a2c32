#include "devbackend/http_server.hpp"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <thread>

namespace vestrel::devbackend {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Gate and hang loops poll at this interval because the gate table has no way to wake a coroutine.
constexpr auto kPollInterval = std::chrono::milliseconds(2);
// 64 MiB, which is 64 << 20 = 67108864 bytes. A larger body makes the read fail, and that closes
// the connection.
constexpr std::uint64_t kBodyLimit = 64ull << 20;

// Errors come back as the first tuple element instead of being thrown, so each await checks its
// error code itself.
const auto kTuple = asio::as_tuple(asio::use_awaitable);

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(kTuple);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

WireRequest to_wire(const http::request<http::string_body>& request) {
  WireRequest wire;
  wire.method = std::string(request.method_string());
  parse_target(request.target(), wire);
  // Header names are lower-cased. If a name repeats, the last value overwrites the earlier ones.
  for (const auto& field : request) wire.headers[lower(field.name_string())] = std::string(field.value());
  wire.body = request.body();
  return wire;
}

std::string reply_head(const WireReply& reply, bool keep_alive) {
  const auto status = static_cast<unsigned>(reply.status);
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " +
                     std::string(http::obsolete_reason(http::int_to_status(status))) + "\r\n";
  if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "; charset=utf-8\r\n";
  // Content-Length is left out for 204 and for 1xx statuses. For example, a 404 with body {} gets
  // "Content-Length: 2".
  if (status != 204 && status >= 200) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  head += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  return head + "\r\n";
}

}  // namespace

struct HttpServer::Impl {
  Impl(Router& r, FaultSwitches& f, RequestLog& l) : router(r), faults(f), log(l) {}

  Router& router;
  FaultSwitches& faults;
  RequestLog& log;
  // stop sets this from another thread. Gate and hang loops read it on the io thread.
  std::atomic<bool> stopping = false;
  std::optional<asio::ssl::context> tls;
  std::string upgrade_path;
  UpgradeHandler upgrade_handler;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kTuple);
      if (ec) co_return;
      // The completion handler discards exceptions, so a failed connection ends only its own
      // coroutine.
      asio::co_spawn(io, connection(std::move(socket)), [](std::exception_ptr) {});
    }
  }

  asio::awaitable<void> connection(tcp::socket socket) {
    if (!tls) {
      co_await serve(socket);
      co_return;
    }
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, kTuple);
    // If the handshake fails, the coroutine ends, and the stream and its socket are destroyed,
    // which closes the connection.
    if (!ec) co_await serve(stream);
  }

  // Holds the request while its route's gate is closed.
  asio::awaitable<void> pass_gate(const std::string& route) {
    if (!faults.gate_closed(route)) co_return;
    faults.note_held(route, +1);
    while (faults.gate_closed(route) && !stopping) co_await sleep_for(kPollInterval);
    faults.note_held(route, -1);
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream) {
    boost::beast::flat_buffer buffer;
    for (;;) {
      // A parser handles one message, so a new one is made for each request. The buffer persists
      // so that bytes already read for the next request are kept.
      http::request_parser<http::string_body> parser;
      parser.body_limit(kBodyLimit);
      auto [read_error, _] = co_await http::async_read(stream, buffer, parser, kTuple);
      if (read_error) co_return;
      const auto& request = parser.get();
      const bool keep_alive = request.keep_alive();
      const WireRequest wire = to_wire(request);
      const std::string route = wire.route();
      log.record(wire);
      // Only the plain socket can be handed over, because the handler takes a tcp::socket. Upgrade
      // requests are logged before the hand-off.
      if constexpr (std::is_same_v<Stream, tcp::socket>) {
        if (upgrade_handler && wire.path == upgrade_path && boost::beast::websocket::is_upgrade(request)) {
          upgrade_handler(std::move(stream), parser.release());
          co_return;
        }
      }

      // The gate comes before take, so a held request gets the fault that is set when it is
      // released, not the one set when it arrived.
      co_await pass_gate(route);
      const std::optional<Fault> fault = faults.take(route);
      const auto drop = fault ? fault->drop : Fault::Drop::None;
      if (drop == Fault::Drop::BeforeProcessing) co_return;
      if (fault && fault->hang) {
        while (!stopping) co_await sleep_for(kPollInterval * 5);
        co_return;
      }
      // A status fault replaces the router entirely, so the request changes nothing. AfterCommit
      // lets the router run first and then drops the reply.
      const WireReply reply = fault && fault->status ? WireReply{*fault->status, fault->body} : router.handle(wire);
      if (drop == Fault::Drop::AfterCommit) co_return;
      if (fault && fault->delay.count() > 0) co_await sleep_for(fault->delay);

      std::string bytes = reply_head(reply, keep_alive && drop == Fault::Drop::None);
      // MidBody keeps the full Content-Length in the head but sends only half the body. For
      // example, a 10-byte body sends 5 bytes before the connection closes.
      bytes += drop == Fault::Drop::MidBody ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
      auto [write_error, written] = co_await asio::async_write(stream, asio::buffer(bytes), kTuple);
      // Returning ends serve, and the socket or stream owned by connection is destroyed, which
      // closes the connection.
      if (write_error || drop != Fault::Drop::None || !keep_alive) co_return;
    }
  }
};

HttpServer::HttpServer(Router& router, FaultSwitches& faults, RequestLog& log)
    : impl_(std::make_unique<Impl>(router, faults, log)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::set_upgrade_handler(std::string path, UpgradeHandler handler) {
  impl_->upgrade_path = std::move(path);
  impl_->upgrade_handler = std::move(handler);
}

std::expected<std::uint16_t, std::string> HttpServer::start(std::uint16_t port, const std::optional<TlsIdentity>& tls) {
  try {
    if (tls) {
      impl_->tls.emplace(asio::ssl::context::tls_server);
      impl_->tls->use_certificate_chain(asio::buffer(tls->certificate_pem));
      impl_->tls->use_private_key(asio::buffer(tls->private_key_pem), asio::ssl::context::pem);
    }
    // The listener binds only to loopback. Port 0 gets a port chosen by the system, and the bound
    // port is read back below.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
  } catch (const std::exception& e) {
    return std::unexpected(std::string("cannot listen on 127.0.0.1: ") + e.what());
  }
  const auto bound = impl_->acceptor.local_endpoint().port();
  // accept_loop is queued before the thread starts running the io_context, so it starts as soon as
  // run begins.
  asio::co_spawn(impl_->io, impl_->accept_loop(), [](std::exception_ptr) {});
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
  return bound;
}

void HttpServer::stop() {
  // If no thread is running, there is nothing to stop, which covers a server that never started
  // and a second call, such as the one from the destructor after stop.
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stopping = true;
  // The acceptor and io_context are touched from their own thread. io.stop makes run return
  // without waiting for held or hanging connections.
  asio::post(impl_->io, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    impl->io.stop();
  });
  impl_->thread.join();
  impl_.reset();  // destroys the connections still open, so their peers see them close now
}

}  // namespace vestrel::devbackend
