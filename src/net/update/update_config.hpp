#pragma once
// The fixed values of the self-update. The program always uses builtin_update_config(); tests
// give the updater a throwaway public key and a loopback download address through the same record.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vestrel {

// The maker's download address: HTTPS, a host and a trailing "/", exactly 30 characters.
inline constexpr std::string_view kUpdateDownloadBase = "https://downloads.vestrel.app/";
static_assert(kUpdateDownloadBase.size() == 30);
// The manifest's place under the download address.
inline constexpr std::string_view kUpdateManifestPath = "windows/latest.json";
// The Ed25519 key that signs releases (standard Base64, 44 characters). It verifies; it is no secret.
inline constexpr std::string_view kUpdatePublicKey = "IBn0DWIUdbDlUNM+CPjxELy7+K2nCSTAfylTp2leL6o=";
static_assert(kUpdatePublicKey.size() == 44);
// The first part of every signed message, shared with the signing tool (tools/vestrel-sign).
inline constexpr std::string_view kUpdateSignedLabel = "vestrel-update-release";
static_assert(kUpdateSignedLabel.size() == 22);

// The largest installer accepted; a larger download is refused before it is held whole.
inline constexpr std::size_t kMaxInstallerBytes = std::size_t{512} << 20;

struct UpdateConfig {
  std::string download_base;      // the manifest's "url" must begin with it, byte for byte
  std::string public_key_base64;  // the key the manifest's signature must verify with
  // The private folder the installer is written to; none: installer_folder()'s choice.
  std::optional<std::filesystem::path> installer_folder;

  std::string manifest_url() const { return download_base + std::string(kUpdateManifestPath); }
};

UpdateConfig builtin_update_config();

// $XDG_CACHE_HOME/Vestrel/update, else ~/.cache/Vestrel/update; none without a home folder.
std::optional<std::filesystem::path> default_installer_folder();

}  // namespace vestrel
