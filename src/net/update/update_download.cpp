/*
 * Fetches the update manifest and the installer over the shared HTTP client and turns every
 * failure into the text the settings page shows. Both coroutines send a GET and fail on a
 * transport failure or a non-2xx status. fetch_manifest then decodes JSON and the Manifest record,
 * while download_installer returns the raw body, capped at kMaxInstallerBytes.
 */
#include "net/update/update_download.hpp"

#include "net/http/reason_phrase.hpp"
#include "net/update/update_config.hpp"

namespace vestrel {

std::string describe_download_failure(const HttpFailure& failure, const std::string& url) {
  // The status is checked first, so a 404 reads as "HTTP 404 Not Found" even when its body also
  // broke off or failed to decode.
  if (failure.status != 0 && (failure.status < 200 || failure.status > 299)) return http_status_text(failure.status);
  if (failure.is_decoding()) return "error decoding response body";
  // A nonzero status with no other cause means headers arrived and the body failed. A status of 0
  // falls through to the no-reply text.
  if (failure.status != 0) return "error reading response body for url (" + url + "): " + failure.description;
  return "error sending request for url (" + url + ")";
}

asio::awaitable<std::expected<Manifest, std::string>> fetch_manifest(std::shared_ptr<HttpClient> client,
                                                                     std::string url) {
  HttpRequest request(HttpMethod::Get, url);
  auto outcome = co_await client->send(std::move(request));
  if (!outcome) co_return std::unexpected(describe_download_failure(outcome.error(), url));
  if (!outcome->is_success()) co_return std::unexpected(http_status_text(outcome->status));
  auto json = outcome->json();
  // Bad JSON and valid JSON that is not a Manifest both give the same text.
  if (!json) co_return std::unexpected(std::string("error decoding response body"));
  auto manifest = Manifest::read_json_value(*json);
  if (!manifest) co_return std::unexpected(std::string("error decoding response body"));
  co_return std::move(*manifest);
}

asio::awaitable<std::expected<std::string, std::string>> download_installer(std::shared_ptr<HttpClient> client,
                                                                            std::string url) {
  HttpRequest request(HttpMethod::Get, url);
  // The limit is passed to the client so that it can stop an oversized reply while it arrives,
  // instead of after holding the whole body.
  request.set_reply_limit(kMaxInstallerBytes);
  auto outcome = co_await client->send(std::move(request));
  if (!outcome) co_return std::unexpected(describe_download_failure(outcome.error(), url));
  if (!outcome->is_success()) co_return std::unexpected(http_status_text(outcome->status));
  co_return std::move(outcome->body);
}

}  // namespace vestrel
