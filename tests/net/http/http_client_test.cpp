// The HTTP client's own guards: the reply size limit (a declared length or a body that grows past
// it ends the exchange, with the status kept), and no proxy for plain HTTP to this computer.
#include "net/http/http_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "devbackend/dev_backend.hpp"

namespace vestrel {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// Answers one connection on 127.0.0.1 with `reply` (head and body as given), then closes it.
class OneReplyServer {
 public:
  explicit OneReplyServer(std::string reply)
      : acceptor_(io_, tcp::endpoint(net::ip::address_v4::loopback(), 0)), reply_(std::move(reply)) {
    thread_ = std::thread([this] {
      boost::system::error_code error;
      tcp::socket socket(io_);
      acceptor_.accept(socket, error);
      if (error) return;
      std::string request;
      net::read_until(socket, net::dynamic_buffer(request), "\r\n\r\n", error);
      net::write(socket, net::buffer(reply_), error);
      socket.shutdown(tcp::socket::shutdown_both, error);
    });
  }
  ~OneReplyServer() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/x"; }

 private:
  net::io_context io_;
  tcp::acceptor acceptor_;
  std::string reply_;
  std::thread thread_;
};

class HttpClientTest : public ::testing::Test {
 protected:
  HttpOutcome get(const std::string& url, std::size_t limit = kSmallReplyLimit) {
    HttpRequest request(HttpMethod::Get, url);
    request.set_reply_limit(limit);
    return client->perform(request, {});
  }

  net::thread_pool pool{1};
  std::shared_ptr<HttpClient> client =
      HttpClient::create(HttpClientConfig{.user_agent = "test", .https_only = false, .ca_file = {}}, pool).value();
};

TEST_F(HttpClientTest, RepliesPastTheLimitFailWithTheirStatusKept) {
  const std::string close_delimited = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  struct Case {
    const char* name;
    std::string reply;
    std::size_t limit;
    bool accepted;
  };
  const Case cases[] = {
      {"a body of exactly the limit", close_delimited + std::string(kSmallReplyLimit, 'x'), kSmallReplyLimit, true},
      {"a body that grows past the limit", close_delimited + std::string(kSmallReplyLimit + 1, 'x'), kSmallReplyLimit,
       false},
      {"a declared length past the limit",
       "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kProcedureReplyLimit + 1) + "\r\n\r\nxyz",
       kProcedureReplyLimit, false},
      {"a larger limit", close_delimited + std::string(3 << 20, 'x'), 4 << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneReplyServer server(c.reply);
    const auto outcome = get(server.url(), c.limit);
    ASSERT_EQ(outcome.has_value(), c.accepted) << (outcome ? "" : outcome.error().description);
    if (c.accepted) {
      EXPECT_EQ(outcome->body.size(), c.reply.size() - close_delimited.size());
    } else {
      EXPECT_EQ(outcome.error().kind, HttpFailureKind::Transport);
      EXPECT_EQ(outcome.error().status, 200);
      EXPECT_EQ(received_status(outcome), 200);
    }
  }
}

// With proxies set in the environment, plain HTTP to 127.0.0.1 or localhost still goes straight
// to the server: a proxy would see the bearer tokens in the clear.
TEST_F(HttpClientTest, PlainLoopbackRequestsBypassEnvironmentProxies) {
  devbackend::DevBackendOptions options;
  options.print_emails = false;
  auto backend = devbackend::DevBackend::start(options).value();
  net::io_context io;
  tcp::acceptor closed(io, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  const std::string proxy = "http://127.0.0.1:" + std::to_string(closed.local_endpoint().port());
  closed.close();  // nothing listens there: a request sent to the proxy fails to connect

  for (const char* variable : {"http_proxy", "ALL_PROXY"}) {
    SCOPED_TRACE(variable);
    ::setenv(variable, proxy.c_str(), 1);
    for (const std::string host : {"127.0.0.1", "localhost"}) {
      const auto outcome = get("http://" + host + ":" + std::to_string(backend->port()) + "/rest/v1/vault_keys");
      ASSERT_TRUE(outcome.has_value()) << host << ": " << outcome.error().description;
      EXPECT_EQ(outcome->status, 401);  // the stand-in's answer (no key sent)
    }
    ::unsetenv(variable);
  }
  EXPECT_EQ(backend->requests().count(), 4u);
}

// Stopping the client ends an exchange that the server holds, without waiting for the reply, and
// every later exchange fails at once: the worker's shutdown joins its pool only after this.
TEST_F(HttpClientTest, StopAllEndsAHeldExchangeAndRefusesLaterOnes) {
  devbackend::DevBackendOptions options;
  options.print_emails = false;
  auto backend = devbackend::DevBackend::start(options).value();
  const char* route = "GET /rest/v1/vault_keys";
  backend->faults().close_gate(route);
  const std::string url = "http://127.0.0.1:" + std::to_string(backend->port()) + "/rest/v1/vault_keys";

  std::optional<HttpOutcome> held;
  std::thread exchange([&] { held = get(url); });
  ASSERT_TRUE(backend->faults().wait_until_held(route, 1, std::chrono::seconds(15)));
  client->stop_all();
  exchange.join();
  backend->faults().open_gate(route);

  const auto later = get(url);
  const HttpOutcome* outcomes[] = {&*held, &later};
  for (const HttpOutcome* outcome : outcomes) {
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().kind, HttpFailureKind::Aborted);
  }
  EXPECT_LE(backend->requests().count(), 1u);  // the later one was never sent
}

}  // namespace
}  // namespace vestrel
