// vestrel-sign: the release signing tool.
//
//   vestrel-sign keygen KEY_FILE
//       Makes a new Ed25519 key pair, writes the private key (its 32-byte seed, Base64) to a new
//       file KEY_FILE with mode 0600 (an existing file is never replaced) and prints the public key
//       (Base64, 44 characters) for the program's built-in update key.
//   vestrel-sign public-key KEY_FILE
//       Prints the public key of a private-key file.
//   vestrel-sign sign KEY_FILE VERSION INSTALLER [URL]
//       Prints the manifest JSON for the installer: version, url (by default the download
//       address + "windows/Vestrel-Setup-" + VERSION + ".exe"), its SHA-256 digest and the
//       signature over the signed message.
//
// The private key never enters the repository: keep KEY_FILE elsewhere.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret_bytes.hpp"
#include "base/sodium_init.hpp"
#include "core/encoding/base64.hpp"
#include "core/encoding/hex.hpp"
#include "core/json/json_writer.hpp"
#include "net/update/update_config.hpp"
#include "net/update/update_verify.hpp"
#include "platform/posix_file.hpp"

namespace {

using namespace vestrel;

int usage() {
  std::fputs(
      "usage: vestrel-sign keygen KEY_FILE\n"
      "       vestrel-sign public-key KEY_FILE\n"
      "       vestrel-sign sign KEY_FILE VERSION INSTALLER [URL]\n",
      stderr);
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "vestrel-sign: %s\n", what.c_str());
  return 1;
}

// The key pair of a 32-byte seed; the secret half is wiped when the pair goes.
struct KeyPair {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  ~KeyPair() { sodium_memzero(secret_key.data(), secret_key.size()); }
};

void derive(KeyPair& pair, const unsigned char* seed) {
  crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed);
}

std::string public_base64(const KeyPair& pair) { return base64_encode(pair.public_key); }

int keygen(const char* key_file) {
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
  randombytes_buf(seed.data(), seed.size());
  KeyPair pair;
  derive(pair, seed.data());
  std::string text = base64_encode(seed) + "\n";
  sodium_memzero(seed.data(), seed.size());
  const int fd = ::open(key_file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    sodium_memzero(text.data(), text.size());
    return fail(std::string(key_file) + ": " + last_system_error().message());
  }
  UniqueFd file(fd);
  bool ok = ::fchmod(fd, 0600) == 0;
  ok = ok && write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).has_value();
  ok = ok && flush_to_device(fd).has_value();
  sodium_memzero(text.data(), text.size());
  if (!ok || !file.close()) {
    const std::string error = last_system_error().message();
    ::unlink(key_file);
    return fail(std::string(key_file) + ": " + error);
  }
  std::printf("%s\n", public_base64(pair).c_str());
  return 0;
}

bool load_key(const char* key_file, KeyPair& pair) {
  auto text = read_whole_file(key_file);
  if (!text) {
    fail(std::string(key_file) + ": " + text.error().message());
    return false;
  }
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  auto seed = base64_decode_strict(*text);
  sodium_memzero(text->data(), text->size());
  const bool ok = seed && seed->size() == crypto_sign_SEEDBYTES;
  if (ok) derive(pair, seed->data());
  if (seed) sodium_memzero(seed->data(), seed->size());
  if (!ok) fail(std::string(key_file) + ": not a key made by vestrel-sign keygen");
  return ok;
}

int sign(const char* key_file, std::string_view version, const char* installer, const char* url_argument) {
  KeyPair pair;
  if (!load_key(key_file, pair)) return 1;
  auto bytes = read_whole_file(installer);
  if (!bytes) return fail(std::string(installer) + ": " + bytes.error().message());
  const auto trimmed = installer_version_for_file(version);
  if (!trimmed) return fail("the version may hold only letters, digits, \".\", \"+\" and \"-\"");
  const std::string url = url_argument != nullptr
                              ? std::string(url_argument)
                              : std::string(kUpdateDownloadBase) + "windows/" + installer_file_name(*trimmed);
  const std::string sha256 = bytes_to_lower_hex(
      sha256_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())));
  const std::string message = update_signed_message(*trimmed, sha256);
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), pair.secret_key.data());

  std::string out = "{";
  append_json_key(out, "version", true);
  append_json_string(out, *trimmed);
  append_json_key(out, "url", false);
  append_json_string(out, url);
  append_json_key(out, "sha256", false);
  append_json_string(out, sha256);
  append_json_key(out, "signature", false);
  append_json_string(out, base64_encode(signature));
  out += "}";
  std::printf("%s\n", out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vestrel::ensure_sodium();
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "keygen" && argc == 3) return keygen(argv[2]);
  if (command == "public-key" && argc == 3) {
    KeyPair pair;
    if (!load_key(argv[2], pair)) return 1;
    std::printf("%s\n", public_base64(pair).c_str());
    return 0;
  }
  if (command == "sign" && (argc == 5 || argc == 6)) return sign(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  return usage();
}
