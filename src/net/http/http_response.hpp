#pragma once
// The outcome of one HTTP exchange: a response with its status and whole body, or a failure whose
// kind tells a body that did not decode apart from everything that went wrong on the way.
#include <expected>
#include <optional>
#include <string>

#include "core/json/strict_json.hpp"

namespace vestrel {

enum class HttpFailureKind {
  NotBuilt,     // the request was refused before anything was sent
  NotAllowed,   // the scheme is not allowed (plain HTTP where only HTTPS is)
  Connect,      // name resolution or the TCP connection failed
  Tls,          // the TLS handshake or the server's certificate was refused
  Timeout,      // no complete reply within the time-outs
  Transport,    // the connection broke, the reply was cut or malformed
  Aborted,      // the waiting task was aborted
  Decode,       // a complete body that is not what the caller expected
};

struct [[nodiscard]] HttpFailure {
  HttpFailureKind kind;
  std::string description;  // one line; never holds a sensitive header
  // The reply's status when its status line had arrived before the exchange broke (a body cut
  // short, too large or too slow); 0 otherwise.
  long status = 0;

  bool is_decoding() const { return kind == HttpFailureKind::Decode; }
};

struct HttpResponse {
  long status = 0;
  std::string body;

  bool is_success() const { return status >= 200 && status <= 299; }
  // The body as a record or a list of records: strictly read, a repeated member refused; a Decode
  // failure otherwise.
  [[nodiscard]] std::expected<Json, HttpFailure> json() const;
  // The body as a free-form JSON value (a repeated key keeps its last value); a Decode failure
  // otherwise.
  [[nodiscard]] std::expected<Json, HttpFailure> json_value() const;
};

using HttpOutcome = std::expected<HttpResponse, HttpFailure>;

// The status the server sent: that of a whole reply, or of one whose body broke off after its
// status line; none when no status arrived.
std::optional<long> received_status(const HttpOutcome& outcome);

}  // namespace vestrel
