#pragma once
// The self-update's two downloads over the download client: the manifest, and the installer it
// names (whole, up to kMaxInstallerBytes). Failures are the texts the settings page shows.
#include <boost/asio/awaitable.hpp>
#include <expected>
#include <memory>
#include <string>

#include "net/http/http_client.hpp"
#include "net/update/manifest.hpp"

namespace vestrel {

// "error sending request for url (<url>)" when no reply came; "HTTP 404 Not Found" and the like
// for a status outside 2xx; for a reply whose body broke off, "error reading response body for
// url (<url>): " and the client's description.
std::string describe_download_failure(const HttpFailure& failure, const std::string& url);

// GET `url`, a 2xx reply, a body that reads as a Manifest ("error decoding response body" otherwise).
[[nodiscard]] asio::awaitable<std::expected<Manifest, std::string>> fetch_manifest(std::shared_ptr<HttpClient> client,
                                                                     std::string url);

// GET `url`, a 2xx reply, its whole body (a larger one than kMaxInstallerBytes is refused as it
// arrives).
[[nodiscard]] asio::awaitable<std::expected<std::string, std::string>> download_installer(std::shared_ptr<HttpClient> client,
                                                                            std::string url);

}  // namespace vestrel
