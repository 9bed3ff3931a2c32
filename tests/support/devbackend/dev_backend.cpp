#include "support/devbackend/dev_backend.hpp"

namespace vestrel::devbackend {

// Each part takes the ones before it: the store uses clock_, the router uses the store and
// mailbox, and the server uses the router, fault switches and log.
DevBackend::DevBackend(DevBackendOptions options)
    : options_(std::move(options)),
      mailbox_(options_.print_emails),
      store_(options_.database, clock_, options_.access_token_lifetime),
      router_(store_, mailbox_, options_.anon_key),
      server_(router_, faults_, log_) {}

// An exception while building the parts, such as a database that cannot be opened, becomes an
// error string. When the options ask for port 0, the port the server actually bound is kept for
// base_url.
std::expected<std::unique_ptr<DevBackend>, std::string> DevBackend::start(DevBackendOptions options) {
  std::unique_ptr<DevBackend> backend;
  try {
    backend.reset(new DevBackend(std::move(options)));
  } catch (const std::exception& e) {
    return std::unexpected(std::string("cannot open the database: ") + e.what());
  }
  auto port = backend->server_.start(backend->options_.port, backend->options_.tls);
  if (!port) return std::unexpected(port.error());
  backend->port_ = *port;
  return backend;
}

// Runs before any member is destroyed, so the server stops while the parts it refers to still
// exist.
DevBackend::~DevBackend() { stop(); }

void DevBackend::stop() { server_.stop(); }

std::string DevBackend::base_url() const {
  return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

}  // namespace vestrel::devbackend
