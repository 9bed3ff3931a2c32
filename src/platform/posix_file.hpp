#pragma once
// File descriptors and the whole-buffer reads and writes that POSIX leaves to the caller
// (short transfers, EINTR).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace vestrel {

std::error_code last_system_error();  // errno as an error code

// Owns one descriptor and closes it when dropped, unless close() already did.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Reports what close(2) reports (a deferred write error, say); the descriptor is gone either way.
  [[nodiscard]] std::expected<void, std::error_code> close();

 private:
  int fd_ = -1;
};

// Opens `path` with `flags` (plus O_CLOEXEC) and gives it only when it is a regular file. The open
// itself does not wait: a FIFO planted at the name would otherwise block it until a peer shows
// up. A folder is refused with EISDIR, any other kind of file with EINVAL (a FIFO opened for
// writing without a reader gives ENXIO). The descriptor is back in blocking mode.
[[nodiscard]] std::expected<UniqueFd, std::error_code> open_regular_file(const std::filesystem::path& path, int flags,
                                                           unsigned mode = 0);

[[nodiscard]] std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes);
// Fills `out` completely; a file that ends earlier is an error (io_error).
[[nodiscard]] std::expected<void, std::error_code> read_exactly(int fd, std::span<std::uint8_t> out);
// The whole file in one string; the file's own error when it cannot be opened or read (ENOENT
// for a missing file, EISDIR for a folder, EINVAL for anything else that is not a regular file).
[[nodiscard]] std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);
// A small file of the user's in one string: `path` itself must be a regular file (a symbolic link
// at the name gives ELOOP, anything else the errors of read_whole_file), and one that holds more
// than `limit` bytes is refused with EFBIG after reading at most `limit` + 1 of them.
[[nodiscard]] std::expected<std::string, std::error_code> read_small_file(const std::filesystem::path& path,
                                                                          std::size_t limit);
// fsync(2): the file's bytes reach the device.
[[nodiscard]] std::expected<void, std::error_code> flush_to_device(int fd);
// fsync of a folder, so that renames and new names inside it survive a power cut.
[[nodiscard]] std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder);

// Replaces `target` whole with `bytes`, for files in folders the program does not own (a place
// the user picked, the desktop's autostart folder). The bytes go to a temporary file of this call's
// own: a fresh random name in the same folder, created exclusively and without following links,
// so nothing that already sits in the folder is opened, truncated or followed. The file is
// flushed to the device, renamed over `target` and the folder flushed. On a failure up to the
// rename the temporary is removed and `target` is unchanged; nothing else in the folder is ever
// removed. A taken name is retried a few times with a new one. `mode` is the new file's mode
// (before the umask).
[[nodiscard]] std::expected<void, std::error_code> write_file_through_fresh_tmp(const std::filesystem::path& target,
                                                                  std::span<const std::uint8_t> bytes,
                                                                  unsigned mode = 0600);

// A whole-file writer with that contract (write_file_through_fresh_tmp; a stand-in in tests).
using WholeFileWriter =
    std::function<std::expected<void, std::error_code>(const std::filesystem::path&, std::span<const std::uint8_t>)>;

// The same with the temporary name given: anything already at `tmp` (a file, a symbolic link)
// fails the write with EEXIST and is left as it is.
[[nodiscard]] std::expected<void, std::error_code> write_file_through_new_tmp(const std::filesystem::path& target,
                                                                const std::filesystem::path& tmp,
                                                                std::span<const std::uint8_t> bytes,
                                                                unsigned mode = 0600);

}  // namespace vestrel
