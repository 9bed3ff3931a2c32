#pragma once
// A client WebSocket connection to a "ws://" or "wss://" URL, as the realtime channel uses it:
// connect as one operation under a deadline, send text frames, receive the next item.
//
// One reader at a time may wait in receive() while sends go on; the connection stays alive while
// any of its operations is pending. drop() closes the socket without a close frame, which also
// ends a pending receive().
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/secret_text.hpp"

namespace vestrel {

namespace asio = boost::asio;

struct WebSocketItem {
  enum class Kind {
    Text,
    Binary,  // also stands for control frames, which never reach the caller
    Ended,   // a close frame, the end of the stream, or an error
  };
  Kind kind = Kind::Ended;
  std::string text;  // Text only
};

class WebSocketConnection {
 public:
  virtual ~WebSocketConnection() = default;

  // Completes once the frame has been written out; false when it could not be.
  virtual asio::awaitable<bool> send_text(std::string text) = 0;
  // The same for a frame that carries a token: written straight from the zero-filling buffer,
  // which the connection holds until the frame has been written.
  virtual asio::awaitable<bool> send_secret_text(SecretText text) = 0;
  virtual asio::awaitable<WebSocketItem> receive() = 0;
  virtual void drop() = 0;
};

// Name resolution, TCP, TLS 1.2 or later for "wss://" (system roots, or only the PEM file
// `ca_file` when one is given, as tests do; the host name checked) and the upgrade, all within
// `deadline`; none when any step fails or the deadline passes. The upgrade request carries only
// the headers WebSocket itself needs.
asio::awaitable<std::shared_ptr<WebSocketConnection>> connect_websocket(std::string url,
                                                                        std::chrono::steady_clock::duration deadline,
                                                                        std::string ca_file = {});

}  // namespace vestrel
