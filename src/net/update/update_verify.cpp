/*
 * Checks an update without using the network. It parses and compares versions, checks the manifest
 * URL against the download address, and builds a safe installer file name. It also compares the
 * installer's SHA-256 with the manifest and verifies the manifest's Ed25519 signature over
 * "label|version|digest". verify_installer runs the digest check and then the signature check. The
 * digest text that is signed is the one the bytes must match, so the signature also covers the
 * bytes.
 */
#include "net/update/update_verify.hpp"

#include <sodium.h>

#include <charconv>
#include <vector>

#include "base/sodium_init.hpp"
#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/text/utf8.hpp"
#include "net/update/update_config.hpp"

namespace vestrel {
namespace {

// A non-empty decimal number that fits 64 bits, after at most one "+".
std::optional<std::uint64_t> read_piece(std::string_view piece) {
  // Only one "+" is dropped; "++1" keeps a "+" and fails the digit loop.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  // Every character is checked to be a digit before from_chars runs, so a piece such as "1 " or
  // "-1" is refused, not read in part.
  for (const char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  // from_chars reports result_out_of_range for anything above 18446744073709551615, so
  // "18446744073709551616" gives none.
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  text = trim_unicode_white_space(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  // A version needs at least one dot: "v1.2" parses as {1,2,0}, but "12" gives none.
  if (text.find('.') == std::string_view::npos) return std::nullopt;
  std::string_view pieces[3];
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < 3) {
    const std::size_t dot = text.find('.', start);
    pieces[count++] = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const auto major = read_piece(pieces[0]);
  const auto minor = read_piece(pieces[1]);
  if (!major || !minor) return std::nullopt;
  // A third piece that does not read leaves patch at 0: "1.2.x" gives {1,2,0}, while "1." fails
  // because its minor piece is empty.
  const auto patch = count == 3 ? read_piece(pieces[2]) : std::nullopt;
  return Version{*major, *minor, patch.value_or(0)};
}

bool is_newer_version(std::string_view offered, std::string_view current) {
  const auto theirs = parse_version(offered);
  const auto ours = parse_version(current);
  // The defaulted <=> compares major, then minor, then patch, so 1.10.0 is newer than 1.9.7. If
  // either side does not parse, the result is false.
  return theirs && ours && *theirs > *ours;
}

std::string update_signed_message(std::string_view label, std::string_view version, std::string_view sha256) {
  std::string message;
  // Plus 2 for the two "|" separators; the untrimmed version size is an upper bound.
  message.reserve(label.size() + version.size() + sha256.size() + 2);
  message += label;
  message += '|';
  message += trim_unicode_white_space(version);
  message += '|';
  // Only A-Z are lowered, so "AB12" and "ab12" sign the same message. This matches check_digest,
  // which accepts either case.
  for (const char c : sha256) message += ascii_lower(c);
  return message;
}

std::string update_signed_message(std::string_view version, std::string_view sha256) {
  return update_signed_message(kUpdateSignedLabel, version, sha256);
}

std::string signature_error() { return "assinatura inválida"; }

bool is_allowed_update_url(std::string_view url, std::string_view download_base) {
  // A plain byte-prefix test. With a base that ends in "/", as kUpdateDownloadBase does, a longer
  // host name that merely starts with the same letters does not match.
  return url.size() >= download_base.size() && url.substr(0, download_base.size()) == download_base;
}

std::optional<std::string> installer_version_for_file(std::string_view version) {
  version = trim_unicode_white_space(version);
  if (version.empty()) return std::nullopt;
  for (const char c : version) {
    // Anything outside ASCII letters, digits, ".", "+" and "-" refuses the whole version:
    // "1.2/../x" gives none because of "/".
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '+' || c == '-';
    if (!allowed) return std::nullopt;
  }
  // Letters, digits and dots only: "." and ".." alone are no file names of their own.
  if (version.find_first_not_of('.') == std::string_view::npos) return std::nullopt;
  return std::string(version);
}

std::string installer_file_name(std::string_view safe_version) {
  // Expects a value from installer_version_for_file; this function itself checks nothing.
  return "Vestrel-Setup-" + std::string(safe_version) + ".exe";
}

std::array<std::uint8_t, 32> sha256_of(std::span<const std::uint8_t> bytes) {
  ensure_sodium();
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::expected<void, std::string> check_digest(std::span<const std::uint8_t, 32> digest,
                                              std::string_view manifest_sha256) {
  // Our digest is always 64 lower-case hex digits, so a manifest value of any other length fails
  // the length test before any character is compared.
  const std::string ours = bytes_to_lower_hex(digest);
  bool equal = ours.size() == manifest_sha256.size();
  // Each manifest character is lowered before comparing, so an upper-case digest from the manifest
  // still matches.
  for (std::size_t i = 0; equal && i < ours.size(); ++i) equal = ours[i] == ascii_lower(manifest_sha256[i]);
  if (!equal) return std::unexpected(std::string(kDigestMismatch));
  return {};
}

std::expected<void, std::string> check_signature(const Manifest& manifest, std::string_view public_key_base64,
                                                 std::string_view label) {
  ensure_sodium();
  // The key is checked before the signature, so a broken built-in key shows kBadPublicKey however
  // the manifest looks.
  const auto key = base64_decode_strict(public_key_base64);
  // A key that is not a point of the curve (or a small-order one) is refused here, not as a
  // signature failure later.
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || crypto_core_ed25519_is_valid_point(key->data()) != 1) {
    return std::unexpected(std::string(kBadPublicKey));
  }
  const auto signature = base64_decode_strict(trim_unicode_white_space(manifest.signature));
  // Only a 64-byte signature gets as far as verification; any other length, or text that is not
  // strict Base64, is reported as malformed.
  if (!signature || signature->size() != crypto_sign_BYTES) return std::unexpected(std::string(kMalformedSignature));
  // An empty label selects kUpdateSignedLabel through the two-argument overload.
  const std::string message = label.empty() ? update_signed_message(manifest.version, manifest.sha256)
                                            : update_signed_message(label, manifest.version, manifest.sha256);
  // libsodium refuses a non-canonical scalar (at or above the group order), as RFC 8032 asks.
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key->data()) != 0) {
    return std::unexpected(signature_error());
  }
  return {};
}

std::expected<void, std::string> verify_installer(std::span<const std::uint8_t> installer, const Manifest& manifest,
                                                  std::string_view public_key_base64) {
  const auto digest = sha256_of(installer);
  // The digest is checked first; a mismatch returns kDigestMismatch without verifying the
  // signature.
  if (auto digest_ok = check_digest(digest, manifest.sha256); !digest_ok) return digest_ok;
  return check_signature(manifest, public_key_base64);
}

}  // namespace vestrel
