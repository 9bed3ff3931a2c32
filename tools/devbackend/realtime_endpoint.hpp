#pragma once
// A stand-in for the hosted realtime service, answering as it does: the API key checked at the
// upgrade, a join accepted only with a valid token for the topic's user, heartbeats answered, a
// socket without heartbeats dropped after `silence_limit`, and broadcasts on demand. Fault
// switches refuse or stall upgrades, drop connections and send any frame.
//
// The endpoint serves connections whose upgrade request an HTTP server has already read, so it can
// be mounted into a larger stand-in; RealtimeTestServer (below) gives it a listener of its own.
// Controls and observations may be called from any thread; the connections live on the executor.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vestrel::test_support {

// Whose an access token is: the user id text, or why it is refused ("token expired", ...).
using RealtimeTokenCheck = std::function<std::expected<std::string, std::string>(std::string_view token)>;

struct RealtimeEndpointOptions {
  std::string api_key;
  RealtimeTokenCheck check_token;
  std::chrono::steady_clock::duration silence_limit = std::chrono::seconds(60);
  bool answer_heartbeats = true;  // false: heartbeats still count against silence, unanswered
  // How often a joined channel's token is checked again: once it no longer passes (it expired),
  // the channel ends with a "system" message and a "phx_close", as the hosted service does.
  std::chrono::steady_clock::duration token_check_interval = std::chrono::seconds(1);
};

// A TLS identity in PEM form (a test certificate and its key).
struct RealtimeTlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

enum class UpgradeMode {
  Accept,
  Refuse,  // answer the upgrade with 503
  Stall,   // read the upgrade request and never answer
};

enum class FrameKind { Text, Binary, Ping, Close };

struct ReceivedText {
  std::uint64_t connection = 0;  // counts up from 1 in the order of accepted upgrades
  std::string text;
};

class RealtimeEndpoint {
 public:
  RealtimeEndpoint(boost::asio::any_io_executor executor, RealtimeEndpointOptions options);
  RealtimeEndpoint(const RealtimeEndpoint&) = delete;
  RealtimeEndpoint& operator=(const RealtimeEndpoint&) = delete;
  ~RealtimeEndpoint();  // drops every connection

  // Serves a connection whose HTTP request has been read. Call on the executor.
  void serve(boost::asio::ip::tcp::socket socket, boost::beast::http::request<boost::beast::http::string_body> request);

  // ---- Controls
  void set_upgrade_mode(UpgradeMode mode);
  // A "broadcast" with the event "push" on the user's vault topic, to every socket joined to it.
  void broadcast_push(std::string_view user_id, nlohmann::json payload = nlohmann::json::object());
  // Any frame to every open connection, joined or not.
  void send_to_all(FrameKind kind, std::string payload = {});
  // Closes every connection and stalled upgrade without a close frame.
  void drop_all();

  // ---- Observations
  std::vector<ReceivedText> received() const;
  std::size_t upgrade_requests() const;  // every request seen, whatever its fate
  std::vector<std::chrono::steady_clock::time_point> accepted_upgrades() const;
  std::size_t open_connections() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The endpoint behind its own listener on 127.0.0.1 (a port the system chose) and its own thread.
// With a TLS identity it is reached only through TLS ("wss://"): a front listener ends TLS and
// relays each connection's bytes to the endpoint, as the hosted service's load balancer does.
class RealtimeTestServer {
 public:
  explicit RealtimeTestServer(RealtimeEndpointOptions options, std::optional<RealtimeTlsIdentity> tls = std::nullopt);
  RealtimeTestServer(const RealtimeTestServer&) = delete;
  RealtimeTestServer& operator=(const RealtimeTestServer&) = delete;
  ~RealtimeTestServer();

  // "http://127.0.0.1:<port>", or "https://..." with TLS: the form of a backend base address.
  std::string base_url() const;
  RealtimeEndpoint& endpoint() { return *endpoint_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::optional<boost::asio::ip::tcp::acceptor> tls_acceptor_;
  std::unique_ptr<RealtimeEndpoint> endpoint_;
  std::thread thread_;
};

}  // namespace vestrel::test_support
