#pragma once
// The HTTP client: libcurl easy handles driven on a blocking thread pool, awaited from the
// runtime. HTTP/1.1 only, no redirects followed (unless the config allows some), server certificates and host names verified
// against the system's CA store, "Expect:" suppressed, no signals.
//
// Every exchange has a connection of its own: libcurl silently sends a request again when a
// reused connection turns out to be closed, and no backend request may ever go out twice.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>

#include "core/async/run_blocking.hpp"
#include "net/http/http_request.hpp"
#include "net/http/http_response.hpp"

namespace vestrel {

struct HttpClientConfig {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{0};  // zero: libcurl's own default
  std::chrono::milliseconds total_timeout{0};    // zero: no limit
  bool https_only = true;
  std::string ca_file;  // empty: the system's store; a PEM file to trust instead (tests)
  // Redirects followed, each only to an "https://" address; 0 (the backend's client): none.
  long max_redirects = 0;
};

class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  // Fails with a description when libcurl cannot be set up. `pool` must outlive every exchange the
  // client starts (the client itself may outlive it once it sends nothing more).
  [[nodiscard]] static std::expected<std::shared_ptr<HttpClient>, std::string> create(HttpClientConfig config,
                                                                        asio::thread_pool& pool);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the whole reply. With OnAbort::StopJob an abort of the waiting
  // task stops the transfer (within about a second) and gives an Aborted failure; with
  // OnAbort::Finish the exchange runs to its end and its outcome is delivered.
  asio::awaitable<HttpOutcome> send(HttpRequest request, OnAbort on_abort = OnAbort::StopJob);

  // The blocking exchange itself (runs on a pool thread).
  [[nodiscard]] HttpOutcome perform(const HttpRequest& request, std::stop_token stop);

  // For shutting down: every exchange in flight stops (within about a second) and every later one
  // fails at once, each as Aborted. Callable from any thread; there is no way back.
  void stop_all();

 private:
  HttpClient(HttpClientConfig config, asio::thread_pool& pool);

  HttpClientConfig config_;
  asio::thread_pool& pool_;
  std::stop_source closing_;
};

}  // namespace vestrel
