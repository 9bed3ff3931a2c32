#pragma once
// The stand-in's HTTP/1.1 server on 127.0.0.1 (plain, or TLS with a given identity), running on a
// thread of its own. It applies the fault switches and gates around the router. It speaks
// Boost.Beast, and so does every file that includes this header (dev_backend.cpp).
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "devbackend/faults.hpp"
#include "devbackend/request_log.hpp"
#include "devbackend/router.hpp"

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

  // Hands a plain-HTTP WebSocket upgrade request for `path` to `handler`, which takes over the
  // connection. Set before start.
  using UpgradeHandler = std::function<void(boost::asio::ip::tcp::socket socket,
                                            boost::beast::http::request<boost::beast::http::string_body> request)>;
  void set_upgrade_handler(std::string path, UpgradeHandler handler);

  // Listens on 127.0.0.1:`port` (0: a port the system picks) and starts serving; the bound port.
  std::expected<std::uint16_t, std::string> start(std::uint16_t port, const std::optional<TlsIdentity>& tls);
  // Closes the listener and every connection (held and hanging ones included) and joins the thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vestrel::devbackend
