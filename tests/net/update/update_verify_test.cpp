/*
 * Checks the update path's pure helpers with tables: version parsing and the newer-than test, the
 * text the release signature covers, hex and HTTP status text, the built-in config's shape, and
 * the rules for download URLs and installer file names. The last test signs a manifest with a
 * throwaway libsodium Ed25519 key pair. It then breaks one field per case and expects
 * `verify_installer` to either pass or fail with a specific message. Each case works on its own
 * copy of the signed set, so the cases do not affect one another.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "net/http/reason_phrase.hpp"
#include "net/update/update_config.hpp"
#include "net/update/update_verify.hpp"

namespace vestrel {
namespace {

TEST(ParseVersion, Table) {
  struct Case {
    const char* text;
    std::optional<Version> parsed;
  };
  // From this table: any run of lower-case `v` may lead, but upper-case `V` may not; outer spaces,
  // Unicode ones included, are trimmed; a missing or non-numeric patch becomes 0; each part may
  // carry one `+`; parts past the third are dropped; a single part, an empty first or second part,
  // an inner space, or a value past the largest 64-bit unsigned number is refused.
  const Case cases[] = {
      {"1.0.0", Version{1, 0, 0}},
      {"v1.0.1", Version{1, 0, 1}},
      {"vv2.3.4", Version{2, 3, 4}},
      {" 1.0.0 ", Version{1, 0, 0}},
      {"v1.0.0 ", Version{1, 0, 0}},
      {"\u00a01.2.3\u3000", Version{1, 2, 3}},
      {"1.0", Version{1, 0, 0}},
      {"2.0", Version{2, 0, 0}},
      {"1.1.x", Version{1, 1, 0}},
      {"1.0.1-beta", Version{1, 0, 0}},
      {"1.+1", Version{1, 1, 0}},
      {"+1.+2.+3", Version{1, 2, 3}},
      {"1.2.3.4", Version{1, 2, 3}},
      {"1.2.", Version{1, 2, 0}},
      {"18446744073709551615.0", Version{18446744073709551615ull, 0, 0}},
      {"18446744073709551616.0", std::nullopt},
      {"V1.0.1", std::nullopt},
      {"1", std::nullopt},
      {"1..1", std::nullopt},
      {".1", std::nullopt},
      {"++1.0", std::nullopt},
      {"1.-1", std::nullopt},
      {"1 .0", std::nullopt},
      {"", std::nullopt},
  };
  // The quoted text shows where leading or trailing whitespace made a case fail.
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parsed) << '"' << c.text << '"';
}

TEST(ParseVersion, NewerThanTheCurrentVersion) {
  // Compared with 1.0.0: text that does not parse is never newer, and "1.0.1-beta" parses as
  // 1.0.0, so it is not newer either.
  const std::pair<const char*, bool> cases[] = {
      {"v1.0.1", true},  {"2.0", true},   {"1.1.x", true},   {"1.+1", true},    {"1.0.0", false},
      {"1.0", false},    {"v1.0.0 ", false}, {"0.9.9", false}, {"1.0.1-beta", false}, {"V1.0.1", false},
      {"1", false},      {"1..1", false},
  };
  for (const auto& [offered, newer] : cases) EXPECT_EQ(is_newer_version(offered, "1.0.0"), newer) << offered;
}

TEST(UpdateSignedMessage, TrimsTheVersionAndLowersOnlyAsciiLettersOfTheDigest) {
  // The version is trimmed and joined to the digest with `|` after a fixed prefix; the digest is
  // lower-cased.
  EXPECT_EQ(update_signed_message(" 1.0.1\t", "ABcdEF"), "vestrel-update-release|1.0.1|abcdef");
  // A multi-byte UTF-8 letter keeps its bytes, and only the ASCII `A` after it is lowered.
  EXPECT_EQ(update_signed_message("1.0.1", "\xc3\x89" "A"), "vestrel-update-release|1.0.1|\xc3\x89" "a");
  EXPECT_EQ(signature_error(), "assinatura inválida");
}

TEST(BytesToLowerHex, HighNibbleFirst) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(bytes_to_lower_hex(bytes), "000fa5ff");
  // No bytes give an empty string.
  EXPECT_EQ(bytes_to_lower_hex({}), "");
}

TEST(HttpStatusText, StandardPhraseOrUnknown) {
  EXPECT_EQ(http_status_text(404), "HTTP 404 Not Found");
  EXPECT_EQ(http_status_text(503), "HTTP 503 Service Unavailable");
  EXPECT_EQ(http_status_text(200), "HTTP 200 OK");
  // Codes with no standard phrase, on either side of the usual range, get a fixed placeholder in
  // place of a phrase.
  EXPECT_EQ(http_status_text(599), "HTTP 599 <unknown status code>");
  EXPECT_EQ(http_status_text(99), "HTTP 99 <unknown status code>");
}

TEST(UpdateConfig, BuiltInValuesHaveTheirForms) {
  const auto config = builtin_update_config();
  // The base is checked only for its length, its https scheme and its trailing slash.
  EXPECT_EQ(config.download_base.size(), 30u);
  EXPECT_TRUE(config.download_base.starts_with("https://"));
  EXPECT_TRUE(config.download_base.ends_with("/"));
  EXPECT_EQ(config.manifest_url().size(), 49u);
  const auto key = base64_decode_strict(config.public_key_base64);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), 32u);
  // The embedded key must decode strictly to 32 bytes that libsodium accepts as an Ed25519 point.
  EXPECT_EQ(crypto_core_ed25519_is_valid_point(key->data()), 1);
}

// A plain string-prefix test: the scheme must match, and the trailing slash in the base means a
// host with extra letters fails, as does the bare host with no slash.
TEST(UpdateUrl, MustBeginWithTheDownloadAddress) {
  const std::string base(kUpdateDownloadBase);
  EXPECT_TRUE(is_allowed_update_url(base, base));
  EXPECT_TRUE(is_allowed_update_url(base + "windows/Vestrel-Setup-1.0.1.exe", base));
  EXPECT_TRUE(is_allowed_update_url(base + "any/other/path?x=1", base));
  EXPECT_FALSE(is_allowed_update_url("https://evil.example.com/windows/x.exe", base));
  EXPECT_FALSE(is_allowed_update_url("http://downloads.vestrel.app/windows/x.exe", base));
  EXPECT_FALSE(is_allowed_update_url("https://downloads.vestrel.app", base));
  EXPECT_FALSE(is_allowed_update_url("https://downloads.vestrel.appx/", base));
}

TEST(InstallerFileName, OnlySafeVersionsBecomeFileNames) {
  // Surrounding spaces are trimmed, and `v`, `-` and `+` are kept as they are.
  EXPECT_EQ(installer_version_for_file(" 1.0.1 "), "1.0.1");
  EXPECT_EQ(installer_version_for_file("v1.0.1-beta+7"), "v1.0.1-beta+7");
  EXPECT_EQ(installer_file_name("1.0.1"), "Vestrel-Setup-1.0.1.exe");
  // Path separators of either kind, an inner space, `..`, the empty string, a newline and
  // non-ASCII bytes all yield no file name.
  for (const char* bad : {"1.0.1/../../x", "1.0\\1", "1.0.1 x", "..", "", "1.0.1\n2", "1.0.\xc3\xa9"}) {
    EXPECT_EQ(installer_version_for_file(bad), std::nullopt) << bad;
  }
}

// A throwaway key pair and a manifest signed with it.
struct Signed {
  // The public key in Base64, as `verify_installer` takes it.
  std::string public_key;
  Manifest manifest;
  // Installer bytes whose SHA-256 the manifest records.
  std::vector<std::uint8_t> installer;
};

// Needs `sodium_init` to have run first. Signs the same message `update_signed_message` builds
// from the version and the lower-case hex digest, so a manifest passes only when the version, the
// digest and the key all match.
Signed make_signed(std::string version = "1.0.1") {
  std::array<unsigned char, 32> pk{};
  std::array<unsigned char, 64> sk{};
  crypto_sign_keypair(pk.data(), sk.data());
  Signed out;
  out.public_key = base64_encode(pk);
  out.installer = {'M', 'Z', 1, 2, 3};
  out.manifest.version = version;
  // The URL starts with the download base, so it passes the prefix rule.
  out.manifest.url = std::string(kUpdateDownloadBase) + "windows/x.exe";
  out.manifest.sha256 = bytes_to_lower_hex(sha256_of(out.installer));
  const std::string message = update_signed_message(version, out.manifest.sha256);
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), sk.data());
  out.manifest.signature = base64_encode(signature);
  return out;
}

std::string upper(std::string text) {
  // The cast to unsigned char keeps `toupper` defined for bytes above 0x7f.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(VerifyInstaller, FailureTable) {
  // `make_signed` below uses libsodium, so the library is set up before any key is made.
  ASSERT_GE(sodium_init(), 0);
  const Signed good = make_signed();
  struct Case {
    const char* name;
    std::function<void(Signed&)> change;
    std::string expected;  // empty: verifies
  };
  // Trimmed whitespace and digest case do not matter; each other case breaks exactly one thing and
  // names its error.
  const std::vector<Case> cases = {
      {"tidy", [](Signed&) {}, ""},
      {"upper-case digest", [](Signed& s) { s.manifest.sha256 = upper(s.manifest.sha256); }, ""},
      {"padded signature", [](Signed& s) { s.manifest.signature = " \t" + s.manifest.signature + "\n "; }, ""},
      {"trailing-space version", [](Signed& s) { s.manifest.version += " "; }, ""},
      {"digest one character off",
       [](Signed& s) { s.manifest.sha256[5] = s.manifest.sha256[5] == '0' ? '1' : '0'; }, "SHA-256 não confere"},
      {"digest too short", [](Signed& s) { s.manifest.sha256.pop_back(); }, "SHA-256 não confere"},
      {"installer changed", [](Signed& s) { s.installer.push_back(0); }, "SHA-256 não confere"},
      {"key not Base64", [](Signed& s) { s.public_key = "not a key"; }, "chave pública inválida"},
      {"key of 31 bytes", [](Signed& s) { s.public_key = base64_encode(std::vector<std::uint8_t>(31, 1)); },
       "chave pública inválida"},
      {"key not on the curve",
       [](Signed& s) {
         std::vector<std::uint8_t> key(32, 0xff);
         key[31] = 0x7f;
         s.public_key = base64_encode(key);
       },
       "chave pública inválida"},
      {"signature without padding",
       [](Signed& s) { s.manifest.signature.erase(s.manifest.signature.find('=')); }, "assinatura malformada"},
      {"signature of 63 bytes",
       [](Signed& s) { s.manifest.signature = base64_encode(std::vector<std::uint8_t>(63, 1)); },
       "assinatura malformada"},
      {"signature by another key", [](Signed& s) { s.manifest.signature = make_signed().manifest.signature; },
       "assinatura inválida"},
      {"other version signed", [](Signed& s) { s.manifest.version = "1.0.2"; }, "assinatura inválida"},
  };
  for (const auto& c : cases) {
    // A fresh copy of the good set for each case, so one change never carries into the next.
    Signed s = good;
    c.change(s);
    const auto verified = verify_installer(s.installer, s.manifest, s.public_key);
    if (c.expected.empty()) {
      EXPECT_TRUE(verified.has_value()) << c.name << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified.has_value()) << c.name;
      EXPECT_EQ(verified.error(), c.expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace vestrel
