#pragma once
// The stand-in backend as tests and `vestrel-devbackend` use it: the store, the mailbox, the
// clock, the fault switches and the request log around one running server on 127.0.0.1.
//
//   auto backend = DevBackend::start({}).value();      // in-memory state, a system-chosen port
//   backend->base_url();                                // "http://127.0.0.1:<port>"
//   backend->mailbox().last_to("a@b.c")->code;          // the e-mailed code (and ->link)
//   backend->faults().set("POST /auth/v1/token", {.status = 500});
//   backend->faults().close_gate(route); ...wait_until_held(route, 1, 5s); ...open_gate(route);
//   backend->requests().on("POST /auth/v1/token");      // what arrived, with headers and bodies
//   backend->clock().advance(61);                       // expire codes, tokens, rate limits
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "devbackend/backend_store.hpp"
#include "devbackend/dev_clock.hpp"
#include "devbackend/faults.hpp"
#include "devbackend/http_server.hpp"
#include "devbackend/mailbox.hpp"
#include "devbackend/request_log.hpp"
#include "devbackend/router.hpp"

#include <boost/asio/io_context.hpp>
#include <thread>

#include "devbackend/event_log.hpp"
#include "devbackend/realtime_endpoint.hpp"

namespace vestrel::devbackend {

// The stand-in's own publishable key (it guards nothing: the stand-in listens on loopback only).
inline constexpr std::string_view kDevAnonKey = "sb_publishable_vestrel_devbackend_local_key";

struct DevBackendOptions {
  std::uint16_t port = 0;                // 0: the system picks one
  std::string database = ":memory:";     // or a file, so the state survives a restart
  std::string anon_key = std::string(kDevAnonKey);
  std::optional<TlsIdentity> tls;        // serve HTTPS with this identity
  std::int64_t access_token_lifetime = 3600;
  bool print_emails = true;              // print each sign-in e-mail on the console
};

class DevBackend {
 public:
  static std::expected<std::unique_ptr<DevBackend>, std::string> start(DevBackendOptions options);
  ~DevBackend();
  DevBackend(const DevBackend&) = delete;
  DevBackend& operator=(const DevBackend&) = delete;

  // Closes every connection and stops serving; the state stays in the database.
  void stop();

  std::uint16_t port() const { return port_; }
  std::string base_url() const;
  const std::string& anon_key() const { return options_.anon_key; }

  FaultSwitches& faults() { return faults_; }
  RequestLog& requests() { return log_; }
  Mailbox& mailbox() { return mailbox_; }
  DevClock& clock() { return clock_; }
  BackendStore& store() { return store_; }
  Router& router() { return router_; }
  EventLog& events() { return events_; }
  // The realtime service at "/realtime/v1/websocket" (plain HTTP only); every accepted push is
  // broadcast on the pushing user's vault topic.
  test_support::RealtimeEndpoint& realtime() { return *realtime_; }

 private:
  explicit DevBackend(DevBackendOptions options);

  DevBackendOptions options_;
  DevClock clock_;
  Mailbox mailbox_;
  BackendStore store_;
  FaultSwitches faults_;
  RequestLog log_;
  Router router_;
  EventLog events_;
  boost::asio::io_context realtime_io_;
  std::unique_ptr<test_support::RealtimeEndpoint> realtime_;
  std::thread realtime_thread_;
  HttpServer server_;
  std::uint16_t port_ = 0;
};

}  // namespace vestrel::devbackend
