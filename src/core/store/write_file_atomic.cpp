#include "core/store/write_file_atomic.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/posix_file.hpp"

namespace vestrel {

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
  UniqueFd file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.valid()) return std::unexpected(last_system_error());
  // A tmp file left by an earlier run keeps its old mode through O_TRUNC; data files are 0600.
  if (::fchmod(file.get(), 0600) != 0) return std::unexpected(last_system_error());
  if (auto written = write_all(file.get(), bytes); !written) return written;
  if (sync == FileSync::Durable) {
    if (auto flushed = flush_to_device(file.get()); !flushed) return flushed;
  }
  if (auto closed = file.close(); !closed) return closed;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(last_system_error());
  // Without the folder flush a power cut can bring back the old name even though the new
  // file's bytes reached the device.
  if (sync == FileSync::Durable) return flush_folder(target.parent_path());
  return {};
}

}  // namespace vestrel
