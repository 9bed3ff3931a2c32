/*
 * Performs one blocking HTTP/1.1 exchange per request with libcurl, run on the client's thread
 * pool through send. perform checks the request and builds a header list whose copies are
 * zero-filled. It sets the transfer options and collects the reply into a size-capped sink. The
 * exchange's stop token and the client-wide one set by stop_all are polled from libcurl's progress
 * callback, and result codes are sorted into HttpFailureKind.
 */
#include "net/http/http_client.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/wipe.hpp"

namespace vestrel {
namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// The header lines hold the bearer token: each is zero-filled before libcurl frees the list.
struct CurlListDeleter {
  void operator()(curl_slist* list) const {
    for (curl_slist* line = list; line != nullptr; line = line->next) {
      wipe_c_string(line->data);
    }
    curl_slist_free_all(list);
  }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

bool curl_ready() {
  // A function-local static: curl_global_init runs once under the language's thread-safe
  // initialisation, and a failure is remembered for every later call.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// The reply body as it arrives, up to a limit.
struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;  // the limit was passed, or memory ran out
};

// Called from libcurl's C frames: nothing may be thrown through them. Returning less than it was
// given makes libcurl abandon the transfer.
std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* sink_pointer) {
  auto& sink = *static_cast<BodySink*>(sink_pointer);
  const std::size_t bytes = size * count;
  // body never grows past limit, so the subtraction cannot wrap; with limit 100 and 90 bytes held,
  // a 20-byte chunk is refused (20 > 10).
  if (bytes > sink.limit - sink.body.size()) {
    sink.too_large = true;
    return 0;
  }
  try {
    sink.body.append(data, bytes);
  } catch (...) {
    sink.too_large = true;
    return 0;
  }
  return bytes;
}

// True for "http://" to 127.0.0.1, localhost or ::1: such requests never go through a proxy, which
// would see their bearer tokens in the clear.
bool is_plain_loopback(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return false;
  bool loopback = false;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    const std::string_view h(host);
    loopback = std::string_view(scheme) == "http" && (h == "127.0.0.1" || h == "localhost" || h == "[::1]");
  }
  curl_free(scheme);
  curl_free(host);
  curl_url_cleanup(parsed);
  return loopback;
}

// The exchange's own stop and the client's.
struct StopTokens {
  std::stop_token exchange;
  std::stop_token client;
};

int check_stop(void* stops, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* tokens = static_cast<const StopTokens*>(stops);
  // A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK, which
  // classify turns into Aborted.
  return tokens->exchange.stop_requested() || tokens->client.stop_requested() ? 1 : 0;
}

HttpFailureKind classify(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpFailureKind::NotAllowed;
    case CURLE_URL_MALFORMAT: return HttpFailureKind::NotBuilt;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpFailureKind::Connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailureKind::Timeout;
    case CURLE_ABORTED_BY_CALLBACK: return HttpFailureKind::Aborted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return HttpFailureKind::Tls;
    default: return HttpFailureKind::Transport;
  }
}

// "Name: value"; libcurl needs "Name;" to send a header whose value is empty.
// Built in one exact allocation, so no outgrown copy of a sensitive value is left behind.
std::string header_line(const HttpHeader& header) {
  std::string line;
  line.reserve(header.name.size() + 2 + header.value.size());
  line.append(header.name);
  if (header.value.empty()) return line.append(";");
  return line.append(": ").append(header.value);
}

bool append_line(CurlList& list, std::string line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  // libcurl has copied the text by now, so the local copy is zero-filled whatever the outcome.
  wipe_string(line);
  if (grown == nullptr) return false;
  // The old head is part of the grown list, so it is released, not freed, before the unique_ptr
  // takes the new head.
  list.release();
  list.reset(grown);
  return true;
}

HttpFailure failure(HttpFailureKind kind, std::string description) { return HttpFailure{kind, std::move(description)}; }

}  // namespace

std::expected<std::shared_ptr<HttpClient>, std::string> HttpClient::create(HttpClientConfig config,
                                                                            asio::thread_pool& pool) {
  if (!curl_ready()) return std::unexpected("libcurl could not be initialised");
  if (!is_allowed_header_value(config.user_agent)) return std::unexpected("the user agent is not a valid header value");
  // A throwaway handle shows up front that libcurl can make handles; it is cleaned up on return.
  CurlEasy probe(curl_easy_init());
  if (!probe) return std::unexpected("libcurl could not make a handle");
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(config), pool));
}

HttpClient::HttpClient(HttpClientConfig config, asio::thread_pool& pool) : config_(std::move(config)), pool_(pool) {}

HttpClient::~HttpClient() = default;

void HttpClient::stop_all() { closing_.request_stop(); }

asio::awaitable<HttpOutcome> HttpClient::send(HttpRequest request, OnAbort on_abort) {
  // The transfer holds the client: it may outlive an aborted caller's last handle.
  auto exchange = [self = shared_from_this(), request = std::move(request)](std::stop_token stop) {
    return self->perform(request, stop);
  };
  auto outcome = co_await run_blocking(pool_, std::move(exchange), on_abort);
  // An empty result from run_blocking becomes a Transport failure; otherwise the exchange's own
  // outcome, success or failure, is passed on.
  if (!outcome) co_return std::unexpected(failure(HttpFailureKind::Transport, "the HTTP exchange failed unexpectedly"));
  co_return std::move(*outcome);
}

HttpOutcome HttpClient::perform(const HttpRequest& request, std::stop_token stop) {
  // stops lives on this frame until perform returns; libcurl is given its address for the progress
  // callback.
  StopTokens stops{std::move(stop), closing_.get_token()};
  if (stops.client.stop_requested()) return std::unexpected(failure(HttpFailureKind::Aborted, "the client was stopped"));
  if (request.build_error()) return std::unexpected(failure(HttpFailureKind::NotBuilt, *request.build_error()));
  for (const auto& header : request.headers()) {
    if (!is_allowed_header_value(header.value)) {
      return std::unexpected(failure(HttpFailureKind::NotBuilt, "header `" + header.name + "` is not a valid value"));
    }
  }
  CurlEasy handle(curl_easy_init());
  if (!handle) return std::unexpected(failure(HttpFailureKind::Transport, "libcurl could not make a handle"));
  CURL* curl = handle.get();

  CurlList lines;
  // An empty Expect: stops libcurl from sending Expect: 100-continue with larger bodies, which
  // would wait for the server's interim reply.
  bool listed = append_line(lines, "Expect:");
  // Once one append fails, the && skips the rest, so no further header copies are made.
  for (const auto& header : request.headers()) listed = listed && append_line(lines, header_line(header));
  if (request.json_body()) {
    listed = listed && append_line(lines, "Content-Type: application/json");
  } else if (request.method() != HttpMethod::Get) {
    listed = listed && append_line(lines, "Content-Type:");  // libcurl would add a form type
  }
  if (!listed) return std::unexpected(failure(HttpFailureKind::Transport, "out of memory for the headers"));

  BodySink sink;
  sink.limit = request.reply_limit();
  char error_text[CURL_ERROR_SIZE] = {};
  const char* protocols = config_.https_only ? "https" : "http,https";
  curl_easy_setopt(curl, CURLOPT_URL, request.url().c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (config_.max_redirects > 0) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, config_.max_redirects);
    // Redirects may only lead to https, even when the first request may use http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  } else {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  }
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  // libcurl then uses no signals for its timeouts, as it must when other threads run.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, config_.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config_.connect_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(config_.total_timeout.count()));
  // TLS 1.2 is the lowest version accepted; the peer certificate and the host name are both
  // verified.
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!config_.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, config_.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines.get());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // A declared length over the limit is refused before any of the body is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
  if (is_plain_loopback(request.url())) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Progress callbacks are off by default; turning them on makes libcurl call check_stop while the
  // transfer runs.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &check_stop);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stops);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

  const std::string& payload = request.json_body() ? *request.json_body() : std::string();
  switch (request.method()) {
    case HttpMethod::Get: curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L); break;
    // PATCH falls through to the POST setup, so it carries the body; CUSTOMREQUEST only replaces
    // the method word.
    case HttpMethod::Patch: curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PATCH"); [[fallthrough]];
    case HttpMethod::Post:
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
      // libcurl does not copy POSTFIELDS, so payload must outlive curl_easy_perform below, which
      // it does as a local.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
      break;
  }

  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  // Read even on failure, so a reply that was cut off still reports its status; 0 means no reply
  // came.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    std::string description;
    // An oversized reply is reported the same way whether the sink refused a chunk or libcurl
    // refused the declared length.
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
      description = "the reply is larger than " + std::to_string(sink.limit) + " bytes";
    } else {
      description = curl_easy_strerror(code);
      if (error_text[0] != '\0') description += ": " + std::string(error_text);
    }
    // A sink refusal reaches libcurl as a write error, so it is kept as Transport rather than
    // passed to classify.
    HttpFailure failed = failure(sink.too_large ? HttpFailureKind::Transport : classify(code), std::move(description));
    failed.status = status;
    return std::unexpected(std::move(failed));
  }
  return HttpResponse{status, std::move(sink.body)};
}

}  // namespace vestrel
