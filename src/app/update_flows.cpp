/*
 * Runs the self-update on the worker. The check fetches the manifest, refuses an installer link
 * outside the download base, compares versions and records Available. The download copies that
 * manifest out, fetches the body, verifies and writes it, then keeps the path and SHA-256 on the
 * Worker. Installing downloads if needed, hashes the file again, starts it detached and requests
 * quitting. Every outcome goes to the shared update status that the window reads.
 */
#include "app/update_flows.hpp"

#include "base/version.hpp"
#include "core/encoding/hex.hpp"
#include "net/update/installer_file.hpp"
#include "net/update/update_download.hpp"
#include "net/update/update_verify.hpp"
#include "platform/spawn_detached.hpp"

namespace vestrel {
namespace {

void set_status(Worker& worker, UpdateStatus status) {
  auto hold = worker.shared->lock();
  hold->update = std::move(status);
}

// Steps 4 to 8 of the download: everything after the body is held.
[[nodiscard]] std::expected<std::filesystem::path, std::string> verify_and_write(const Manifest& manifest, const std::string& body,
                                                                   const UpdateConfig& config) {
  // Views the downloaded text as bytes without copying, for both verification and writing.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  if (auto verified = verify_installer(bytes, manifest, config.public_key_base64); !verified) {
    return std::unexpected(verified.error());
  }
  const auto version = installer_version_for_file(manifest.version);
  if (!version) return std::unexpected(std::string(kBadVersionForFile));
  // A configured folder wins over the default; when neither exists, it is reported as a missing
  // directory.
  const auto folder = config.installer_folder ? config.installer_folder : default_installer_folder();
  if (!folder) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory).message());
  return write_installer(*folder, installer_file_name(*version), bytes);
}

}  // namespace

asio::awaitable<void> check_for_update(Worker& worker, bool manual, UpdateConfig config) {
  if (manual) {
    set_status(worker, UpdateStatus::Checking{});
    worker.repaint.notify();
  }
  auto fetched = co_await fetch_manifest(worker.download_http, config.manifest_url());
  // A manifest whose link lies outside the download base is treated like a failed fetch.
  if (fetched && !is_allowed_update_url(fetched->url, config.download_base)) {
    fetched = std::unexpected(std::string(kUnexpectedUpdateUrl));
  }
  if (!fetched) {
    // An automatic check that fails leaves the status as it was, so background errors stay silent.
    if (manual) set_status(worker, UpdateStatus::Failed{std::move(fetched.error())});
    co_return;
  }
  if (!is_newer_version(fetched->version, kVestrelVersion)) {
    if (manual) set_status(worker, UpdateStatus::UpToDate{});
    co_return;
  }
  bool auto_update = false;
  {
    auto hold = worker.shared->lock();
    auto_update = hold->settings.auto_update;
    hold->update = UpdateStatus::Available{std::move(*fetched)};
  }
  // Only an automatic check downloads on its own; a manual one stops at Available for the user to
  // choose.
  if (!manual && auto_update) co_await download_and_verify_update(worker, std::move(config));
}

asio::awaitable<void> download_and_verify_update(Worker& worker, UpdateConfig config) {
  Manifest manifest;
  {
    auto hold = worker.shared->lock();
    const auto* available = std::get_if<UpdateStatus::Available>(&hold->update.value);
    if (available == nullptr) co_return;
    manifest = available->manifest;
  }
  set_status(worker, UpdateStatus::Downloading{});
  worker.repaint.notify();

  auto body = co_await download_installer(worker.download_http, manifest.url);
  if (!body) {
    set_status(worker, UpdateStatus::Failed{std::move(body.error())});
    co_return;
  }
  auto written = verify_and_write(manifest, *body, config);
  if (!written) {
    set_status(worker, UpdateStatus::Failed{std::move(written.error())});
    co_return;
  }
  worker.installer_path = std::move(*written);
  // The digest is of the very bytes that were verified and written, so install can compare the
  // file on disk against them.
  worker.installer_sha256 = bytes_to_lower_hex(sha256_of(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body->data()), body->size())));
  set_status(worker, UpdateStatus::ReadyToInstall{});
}

asio::awaitable<void> install_update(Worker& worker, UpdateConfig config) {
  // When no installer is stored, a download is tried first; if it still leaves no path, nothing is
  // started.
  if (!worker.installer_path) co_await download_and_verify_update(worker, std::move(config));
  if (!worker.installer_path) co_return;
  // The folder is private, but the file is hashed again right before it runs: what starts is
  // what was verified, also when a later command starts the same file again.
  if (auto same = recheck_installer(*worker.installer_path, worker.installer_sha256); !same) {
    set_status(worker, UpdateStatus::Failed{std::move(same.error())});
    co_return;
  }
  if (const auto error = spawn_detached(*worker.installer_path, {"/S", "/UPDATE"})) {
    set_status(worker, UpdateStatus::Failed{error.message()});
    co_return;
  }
  // Quitting is requested only after the installer started; a failed start keeps the program
  // running.
  auto hold = worker.shared->lock();
  hold->quit_requested = true;
}

asio::awaitable<void> check_for_update_builtin(Worker& worker, bool manual) {
  return check_for_update(worker, manual, builtin_update_config());
}

asio::awaitable<void> install_update_builtin(Worker& worker) { return install_update(worker, builtin_update_config()); }

void use_update_config(WorkerFlows& flows, UpdateConfig config) {
  // Each lambda holds its own copy of the config, so the flows outlive the caller's copy.
  flows.check_for_update = [config](Worker& worker, bool manual) { return check_for_update(worker, manual, config); };
  flows.install_update = [config](Worker& worker) { return install_update(worker, config); };
}

}  // namespace vestrel
