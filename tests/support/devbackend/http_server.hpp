#pragma once
// The stand-in's HTTP/1.1 server on 127.0.0.1 (plain, or TLS with a given identity), running on a
// thread of its own. It applies the fault switches and gates around the router. This and its
// .cpp are the only place that sees Boost.Beast.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "support/devbackend/faults.hpp"
#include "support/devbackend/request_log.hpp"
#include "support/devbackend/router.hpp"

namespace vestrel::devbackend {

struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;
};

class HttpServer {
 public:
  HttpServer(Router& router, FaultSwitches& faults, RequestLog& log);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: a port the system picks) and starts serving; the bound port.
  std::expected<std::uint16_t, std::string> start(std::uint16_t port, const std::optional<TlsIdentity>& tls);
  // Closes the listener and every connection (held and hanging ones included) and joins the thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vestrel::devbackend
