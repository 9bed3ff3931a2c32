/*
 * Writes an installer that has already passed its checks into a private folder, and can check it
 * again once it is on disk. write_installer makes and checks the folder, writes the bytes to a
 * hidden part file with a random tag, flushes and closes it, and only then renames it to the final
 * name. A failure at any step removes the part file. recheck_installer reads the named file back
 * in 1 MiB chunks and sends its SHA-256 through check_digest, so the file on disk meets the same
 * test the downloaded bytes did.
 */
#include "net/update/installer_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/sodium_init.hpp"
#include "core/encoding/hex.hpp"
#include "net/update/update_verify.hpp"
#include "platform/posix_file.hpp"
#include "platform/user_folders.hpp"

namespace vestrel {
namespace {

// Eight random bytes give 16 hex digits, so two writes of the same file name do not pick the same
// part file.
std::string random_tag() {
  ensure_sodium();
  std::uint8_t tag[8];
  randombytes_buf(tag, sizeof tag);
  return bytes_to_lower_hex(tag);
}

}  // namespace

std::expected<std::filesystem::path, std::string> write_installer(const std::filesystem::path& folder,
                                                                  std::string_view file_name,
                                                                  std::span<const std::uint8_t> bytes) {
  if (const auto error = make_private_folder(folder, PrivateFolder::Update)) return std::unexpected(error.message());
  const std::filesystem::path target = folder / std::string(file_name);
  // For "Vestrel-Setup-1.2.exe" this is ".Vestrel-Setup-1.2.exe.<16 hex digits>.part": a dot file
  // beside the target, in the same folder, so the rename below stays within one file system.
  const std::filesystem::path part = folder / ("." + std::string(file_name) + "." + random_tag() + ".part");
  // O_EXCL fails if the name already exists, and O_NOFOLLOW refuses a symbolic link, so the
  // descriptor always names a file this call created.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return std::unexpected(last_system_error().message());
  UniqueFd file(fd);
  // Closes the descriptor before unlinking, so each failure path leaves neither an open file nor a
  // part file.
  auto fail = [&](std::error_code error) {
    file = UniqueFd();
    ::unlink(part.c_str());
    return std::unexpected(error.message());
  };
  // The mode given to open is reduced by the umask; fchmod sets 0700 exactly.
  if (::fchmod(file.get(), 0700) != 0) return fail(last_system_error());
  if (auto written = write_all(file.get(), bytes); !written) return fail(written.error());
  // The bytes reach the device before the rename, so the final name never points at a file whose
  // contents are not yet stored.
  if (auto flushed = flush_to_device(file.get()); !flushed) return fail(flushed.error());
  if (auto closed = file.close(); !closed) return fail(closed.error());
  // rename replaces an existing target in one step; if it fails, fail removes the part file.
  if (::rename(part.c_str(), target.c_str()) != 0) return fail(last_system_error());
  return target;
}

std::expected<void, std::string> recheck_installer(const std::filesystem::path& path, std::string_view sha256_lower_hex) {
  auto file = open_regular_file(path, O_RDONLY | O_NOFOLLOW);
  if (!file) return std::unexpected(file.error().message());
  ensure_sodium();
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(file->get(), buffer.data(), buffer.size());
    if (got < 0) {
      // A read interrupted by a signal is tried again rather than reported.
      if (errno == EINTR) continue;
      return std::unexpected(last_system_error().message());
    }
    if (got == 0) break;
    crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(got));
  }
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  return check_digest(digest, sha256_lower_hex);
}

}  // namespace vestrel
