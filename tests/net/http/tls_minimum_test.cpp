// Both network clients refuse TLS before 1.2 by their own setting, not by the system's OpenSSL
// configuration: the test loads a configuration that allows TLS 1.0 and 1.1 (it takes effect when
// this test runs in a process of its own, as ctest runs it), checks that a server offering at most
// TLS 1.1 is reachable with it, and that the HTTP client and the realtime connection refuse it.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/http/http_client.hpp"
#include "net/realtime/websocket_connection.hpp"
#include "devbackend/self_signed.hpp"

namespace vestrel {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

constexpr const char* kPermissiveConfig = R"(openssl_conf = init
[init]
ssl_conf = ssl
[ssl]
system_default = system
[system]
MinProtocol = TLSv1
CipherString = DEFAULT@SECLEVEL=0
)";

// A WebSocket server on 127.0.0.1 that speaks at most TLS 1.1.
class OldTlsServer {
 public:
  explicit OldTlsServer(const devbackend::TlsIdentity& identity)
      : context_(ssl::context::tls_server), acceptor_(io_, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
    SSL_CTX_set_security_level(context_.native_handle(), 0);
    SSL_CTX_set_min_proto_version(context_.native_handle(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context_.native_handle(), TLS1_1_VERSION);
    SSL_CTX_set_cipher_list(context_.native_handle(), "DEFAULT@SECLEVEL=0");
    context_.use_certificate_chain(net::buffer(identity.certificate_pem));
    context_.use_private_key(net::buffer(identity.private_key_pem), ssl::context::pem);
    net::co_spawn(io_, accept(), net::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~OldTlsServer() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  net::awaitable<void> accept() {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(net::as_tuple(net::use_awaitable));
      if (error) co_return;
      net::co_spawn(io_, handshake(std::move(socket)), net::detached);
    }
  }
  // The TLS handshake, then a WebSocket upgrade (so a client that got this far would connect).
  net::awaitable<void> handshake(tcp::socket socket) {
    boost::beast::websocket::stream<ssl::stream<tcp::socket>> ws(std::move(socket), context_);
    auto [error] =
        co_await ws.next_layer().async_handshake(ssl::stream_base::server, net::as_tuple(net::use_awaitable));
    if (error) co_return;
    co_await ws.async_accept(net::as_tuple(net::use_awaitable));
    boost::beast::flat_buffer buffer;
    co_await ws.async_read(buffer, net::as_tuple(net::use_awaitable));  // until the client goes
  }

  net::io_context io_;
  ssl::context context_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

TEST(TlsMinimum, BothClientsRefuseTlsBefore12) {
  const std::string tmp = std::getenv("VESTREL_TEST_TMP") ? std::getenv("VESTREL_TEST_TMP") : "/tmp";
  std::filesystem::create_directories(tmp);
  const std::string config_file = tmp + "/tls-permissive-" + std::to_string(::getpid()) + ".cnf";
  std::ofstream(config_file) << kPermissiveConfig;
  ::setenv("OPENSSL_CONF", config_file.c_str(), 1);

  const auto identity = devbackend::make_self_signed_identity();
  const std::string ca_file = tmp + "/tls-old-" + std::to_string(::getpid()) + ".pem";
  std::ofstream(ca_file) << identity.certificate_pem;
  OldTlsServer server(identity);

  // The server is reachable over TLS 1.1 by a client that leaves the minimum to the configuration.
  {
    net::io_context io;
    ssl::context context(ssl::context::tls_client);
    context.set_verify_mode(ssl::verify_none);
    ssl::stream<tcp::socket> stream(io, context);
    boost::system::error_code error;
    stream.lowest_layer().connect(tcp::endpoint(net::ip::address_v4::loopback(), server.port()), error);
    ASSERT_FALSE(error);
    stream.handshake(ssl::stream_base::client, error);
    if (error) GTEST_SKIP() << "TLS 1.1 is not available here: " << error.message();
    EXPECT_EQ(SSL_version(stream.native_handle()), TLS1_1_VERSION);
  }

  net::thread_pool pool(1);
  auto http = HttpClient::create(HttpClientConfig{.user_agent = "test",
                                                  .connect_timeout = std::chrono::seconds(15),
                                                  .total_timeout = std::chrono::seconds(15),
                                                  .https_only = true,
                                                  .ca_file = ca_file},
                                 pool)
                  .value();
  const auto outcome = http->perform(HttpRequest(HttpMethod::Get, "https://127.0.0.1:" + std::to_string(server.port()) + "/"), {});
  EXPECT_FALSE(outcome.has_value());
  if (!outcome) {
    EXPECT_EQ(outcome.error().kind, HttpFailureKind::Tls) << outcome.error().description;
  }

  net::io_context io;
  std::optional<bool> connected;
  auto connect = [&]() -> net::awaitable<void> {
    auto connection = co_await connect_websocket("wss://127.0.0.1:" + std::to_string(server.port()) + "/realtime",
                                                 std::chrono::seconds(15), ca_file);
    connected = connection != nullptr;
  };
  net::co_spawn(io, connect(), net::detached);
  io.run();
  ASSERT_TRUE(connected.has_value());
  EXPECT_FALSE(*connected);

  ::unsetenv("OPENSSL_CONF");
  std::filesystem::remove(config_file);
  std::filesystem::remove(ca_file);
}

}  // namespace
}  // namespace vestrel
