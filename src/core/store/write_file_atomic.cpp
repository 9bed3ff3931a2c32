#include "core/store/write_file_atomic.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_file.hpp"
#include "base/try.hpp"

namespace vestrel {
namespace {

// Another writer that renames or removes the tmp file while this one waits for its lock ends the
// wait with a file that no longer has the tmp name; this one then opens the name afresh. Each
// retry means another writer finished, so the bound is never reached by writers of this program.
constexpr int kMaxOpenAttempts = 1000;

[[nodiscard]] std::expected<void, std::error_code> lock_exclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
  return {};
}

// Whether the locked file still has the tmp name (another writer may have renamed or removed it
// while this one waited) and no other name: a file with more than one link has a name elsewhere
// too (a hard link planted at the tmp name). Every file a writer creates there has one link: a
// rename moves the name, it never adds one.
bool held_as_only_name(int fd, const std::filesystem::path& tmp) {
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 || ::lstat(tmp.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino && held.st_nlink == 1;
}

// Removes the tmp name when it is a regular file that has another name too. No writer of ours
// makes such a file, so this never takes a name another writer is filling.
[[nodiscard]] std::expected<void, std::error_code> remove_if_linked_elsewhere(const std::filesystem::path& tmp) {
  struct stat st {};
  if (::lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 1) return {};
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_system_error());
  return {};
}

// The tmp file, opened without emptying it (another writer may be filling it) and locked for
// this writer alone. O_NOFOLLOW: a symbolic link planted at the tmp name cannot redirect the
// write elsewhere. A file that has another name besides the tmp name is never filled: that name
// is removed (the file keeps its other name, so nothing is lost) and the open starts afresh.
[[nodiscard]] std::expected<UniqueFd, std::error_code> open_locked_tmp(const std::filesystem::path& tmp) {
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    // A file with another name goes before it is opened: the user may not be allowed to write
    // it (a read-only file), or another process may hold its lock for good.
    if (auto removed = remove_if_linked_elsewhere(tmp); !removed) return std::unexpected(removed.error());
    auto file = open_regular_file(tmp, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
    if (!file) return file;
    if (auto locked = lock_exclusive(file->get()); !locked) return std::unexpected(locked.error());
    if (held_as_only_name(file->get(), tmp)) return file;
    // Renamed or removed meanwhile, or linked elsewhere (removed at the top of the next round):
    // the name is opened afresh.
  }
  return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
}

// Everything from emptying the locked tmp file to the rename; the caller holds the lock through
// a duplicate descriptor and removes the tmp file when this fails.
[[nodiscard]] std::expected<void, std::error_code> fill_and_rename(UniqueFd file, const std::filesystem::path& tmp,
                                                     const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes, FileSync sync) {
  // A tmp file left by an earlier run keeps its old mode; data files are 0600.
  if (::fchmod(file.get(), 0600) != 0) return std::unexpected(last_system_error());
  if (::ftruncate(file.get(), 0) != 0) return std::unexpected(last_system_error());
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (sync == FileSync::Durable) {
    if (auto flushed = flush_to_device(file.get()); !flushed) return flushed;
  }
  if (auto closed = file.close(); !closed) return closed;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(last_system_error());
  return {};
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
  auto file = VESTREL_TRY(open_locked_tmp(tmp));
  // A lock lives as long as any descriptor of its open file: the duplicate keeps it across the
  // close (whose error, a deferred write error, still counts), the rename, and the removal of a
  // failed write's tmp file, so no other writer touches the name meanwhile.
  UniqueFd lock_holder(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (!lock_holder.valid()) return std::unexpected(last_system_error());
  if (auto done = fill_and_rename(std::move(file), tmp, target, bytes, sync); !done) {
    // A partial tmp file would hold space the next save (of any file) may need.
    (void)::unlink(tmp.c_str());
    return done;
  }
  // The target holds the new bytes from here on, so the write is a success whatever follows.
  // Without the folder flush a power cut can bring back the old name even though the new file's
  // bytes reached the device; there is nothing better to do when it fails.
  if (sync == FileSync::Durable) (void)flush_folder(target.parent_path());
  return {};
}

}  // namespace vestrel
