#include "core/store/write_file_atomic.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace vestrel {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes the descriptor when it goes out of scope unless close() already did.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // close(2) may report a deferred write error; a failed close still releases the descriptor.
  std::expected<void, std::error_code> close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
    return {};
  }

 private:
  int fd_;
};

std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (written == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> flush_to_device(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  return {};
}

// Makes the rename itself durable: without this a power cut can bring back the old directory
// entry even though the new file's bytes reached the device.
std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
  FileDescriptor dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return std::unexpected(last_error());
  return flush_to_device(dir.get());
}

}  // namespace

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  const auto dot = name.rfind('.');
  std::string tmp_name = (dot == std::string::npos || dot == 0) ? name + ".tmp" : name.substr(0, dot + 1) + "tmp";
  return target.parent_path() / tmp_name;
}

std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes, FileSync sync) {
  const std::filesystem::path tmp = temporary_sibling(target);
  // O_NOFOLLOW: a symbolic link planted at the tmp name cannot redirect the write elsewhere.
  FileDescriptor file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return std::unexpected(last_error());
  // A tmp file left by an earlier run keeps its old mode through O_TRUNC; data files are 0600.
  if (::fchmod(file.get(), 0600) != 0) return std::unexpected(last_error());
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (sync == FileSync::Durable) {
    if (auto flushed = flush_to_device(file.get()); !flushed) return flushed;
  }
  if (auto closed = file.close(); !closed) return closed;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(last_error());
  if (sync == FileSync::Durable) return flush_folder(target.parent_path());
  return {};
}

}  // namespace vestrel
