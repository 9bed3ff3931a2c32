#include "platform/posix_file.hpp"
#include "base/random.hpp"
#include "base/try.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace vestrel {

std::error_code last_system_error() { return {errno, std::system_category()}; }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> UniqueFd::close() {
  const int fd = std::exchange(fd_, -1);
  // On Linux the descriptor is released even when close reports EINTR, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_system_error());
  return {};
}

std::expected<UniqueFd, std::error_code> open_regular_file(const std::filesystem::path& path, int flags,
                                                           unsigned mode) {
  UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd.valid()) return std::unexpected(last_system_error());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_system_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return std::unexpected(last_system_error());
  return fd;
}

std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_system_error());
    }
    if (written == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> read_exactly(int fd, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    const ssize_t got = ::read(fd, out.data(), out.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_system_error());
    }
    if (got == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

namespace {

// One read of at most `size` bytes (0 at the end of the file), retried when a signal cut it short.
std::expected<std::size_t, std::error_code> read_some(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
}

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  auto opened = VESTREL_TRY(open_regular_file(path, O_RDONLY));
  UniqueFd fd = std::move(opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_system_error());
  std::string content;
  // The size is only a first guess: the file may grow or shrink while it is read.
  content.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(content.size() * 2);
    const std::size_t got = VESTREL_TRY(read_some(fd.get(), content.data() + used, content.size() - used));
    if (got == 0) break;
    used += got;
  }
  content.resize(used);
  return content;
}

std::expected<std::string, std::error_code> read_small_file(const std::filesystem::path& path, std::size_t limit) {
  auto opened = VESTREL_TRY(open_regular_file(path, O_RDONLY | O_NOFOLLOW));
  UniqueFd fd = std::move(opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_system_error());
  const auto too_large = std::make_error_code(std::errc::file_too_large);
  if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(too_large);
  // One byte more than the limit tells a file that grew since the fstat.
  std::string content(limit + 1, '\0');
  std::size_t used = 0;
  while (used < content.size()) {
    const std::size_t got = VESTREL_TRY(read_some(fd.get(), content.data() + used, content.size() - used));
    if (got == 0) break;
    used += got;
  }
  if (used > limit) return std::unexpected(too_large);
  content.resize(used);
  return content;
}

std::expected<void, std::error_code> flush_to_device(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
  return {};
}

std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return std::unexpected(last_system_error());
  return flush_to_device(dir.get());
}

namespace {

// A name taken by chance (or planted) is tried again with a new one; with 64 random bits a
// second clash is already out of reach.
constexpr int kFreshTmpAttempts = 8;

// ".vestrel-" and 16 hex digits: hidden, short whatever the target's name, never guessed.
std::filesystem::path fresh_tmp_name(const std::filesystem::path& target) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::uint8_t, 8> random{};
  fill_random(random);
  std::string name = ".vestrel-";
  for (const std::uint8_t b : random) {
    name += kHex[b >> 4];
    name += kHex[b & 0xF];
  }
  name += ".tmp";
  return target.parent_path() / name;
}

// O_EXCL with O_CREAT refuses any existing name, a symbolic link (even a dangling one) included;
// O_NOFOLLOW says so once more.
std::expected<UniqueFd, std::error_code> create_tmp(const std::filesystem::path& tmp, unsigned mode) {
  return open_regular_file(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

// Fills the tmp file this call created, flushes and closes it and renames it over `target`.
std::expected<void, std::error_code> fill_and_rename(UniqueFd file, const std::filesystem::path& tmp,
                                                     const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes) {
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (auto flushed = flush_to_device(file.get()); !flushed) return flushed;
  if (auto closed = file.close(); !closed) return closed;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(last_system_error());
  return {};
}

std::expected<void, std::error_code> replace_from_created_tmp(UniqueFd file, const std::filesystem::path& tmp,
                                                              const std::filesystem::path& target,
                                                              std::span<const std::uint8_t> bytes) {
  if (auto done = fill_and_rename(std::move(file), tmp, target, bytes); !done) {
    // This call created the name, so removing it takes nothing of anyone else's.
    (void)::unlink(tmp.c_str());
    return done;
  }
  // The target holds the new bytes from here on: a failed folder flush changes nothing the caller
  // could act on.
  (void)flush_folder(target.parent_path());
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_file_through_new_tmp(const std::filesystem::path& target,
                                                                const std::filesystem::path& tmp,
                                                                std::span<const std::uint8_t> bytes, unsigned mode) {
  auto file = VESTREL_TRY(create_tmp(tmp, mode));
  return replace_from_created_tmp(std::move(file), tmp, target, bytes);
}

std::expected<void, std::error_code> write_file_through_fresh_tmp(const std::filesystem::path& target,
                                                                  std::span<const std::uint8_t> bytes, unsigned mode) {
  for (int attempt = 1;; ++attempt) {
    const std::filesystem::path tmp = fresh_tmp_name(target);
    auto file = create_tmp(tmp, mode);
    if (file) return replace_from_created_tmp(std::move(*file), tmp, target, bytes);
    if (file.error() != std::errc::file_exists || attempt == kFreshTmpAttempts) return std::unexpected(file.error());
  }
}

}  // namespace vestrel
