#pragma once
// The checks of the self-update that need no network: versions, the manifest's address, the
// installer's digest and the manifest's signature. Every failure is the text the settings page shows.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/update/manifest.hpp"

namespace vestrel {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const Version&) const = default;
};

inline constexpr std::string_view kUnexpectedUpdateUrl = "URL de atualização inesperada";
inline constexpr std::string_view kDigestMismatch = "SHA-256 não confere";
inline constexpr std::string_view kBadPublicKey = "chave pública inválida";
inline constexpr std::string_view kMalformedSignature = "assinatura malformada";
inline constexpr std::string_view kBadVersionForFile = "versão inválida";

// White space trimmed, leading lower-case "v"s dropped, then "major.minor[.patch[...]]" with
// decimal 64-bit pieces, each optionally after one "+"; a missing or unreadable patch is 0.
std::optional<Version> parse_version(std::string_view text);

// Whether `offered` parses and is greater than `current` (which must parse too).
bool is_newer_version(std::string_view offered, std::string_view current);

// The label, "|", the trimmed version, "|", the digest text with A-Z lowered.
std::string update_signed_message(std::string_view version, std::string_view sha256);
std::string update_signed_message(std::string_view label, std::string_view version, std::string_view sha256);

// "assinatura inválida": the library's reason is never shown.
std::string signature_error();

// Whether the manifest's "url" begins with the download address (at least its 30 bytes).
bool is_allowed_update_url(std::string_view url, std::string_view download_base);

// The trimmed version as it goes into the installer's file name: only ASCII letters, digits,
// ".", "+" and "-" (so no path separator or "..": the name stays inside the folder); none otherwise.
std::optional<std::string> installer_version_for_file(std::string_view version);

// "Vestrel-Setup-" + the trimmed version + ".exe".
std::string installer_file_name(std::string_view safe_version);

// The digest the manifest names, as 64 lower-case hex digits; kDigestMismatch unless `digest`
// equals it.
[[nodiscard]] std::expected<void, std::string> check_digest(std::span<const std::uint8_t, 32> digest, std::string_view manifest_sha256);

// The key, the signature text and the signature over the signed message, in that order.
[[nodiscard]] std::expected<void, std::string> check_signature(const Manifest& manifest, std::string_view public_key_base64,
                                                 std::string_view label = {});

// Digest, then signature: what the installer's bytes must pass before they are written.
[[nodiscard]] std::expected<void, std::string> verify_installer(std::span<const std::uint8_t> installer, const Manifest& manifest,
                                                  std::string_view public_key_base64);

std::array<std::uint8_t, 32> sha256_of(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
