#pragma once
// Whole-file replacement for every file of the data folder: the bytes go to a "tmp" sibling,
// reach the device, and only then take the target's name, so a reader (or a restart after a
// crash or power cut) finds either the old file or the complete new one, never a mix.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace vestrel {

// Whether the write waits for the device. Only benchmarks measure without it: a file written
// with FileSync::Skip may come back old or empty after a power cut.
enum class FileSync { Durable, Skip };

// "vault.json" -> "vault.tmp", "vault" -> "vault.tmp", ".hidden" -> ".hidden.tmp".
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Returns the first failure up to the rename; after a failure the target is unchanged and the
// tmp file this writer began is removed. Once the rename succeeded the write is a success: the
// folder flush that follows is attempted, but its failure changes nothing the caller could act
// on (the target already holds the new bytes). Writers of one target in several threads or processes take
// turns on a lock of the tmp file, so each rename moves one writer's complete bytes into place.
// The tmp name must be a regular file or absent: a FIFO, folder or symbolic link there is refused
// without waiting. A file there that has another name too (a hard link) is never written: the
// tmp name is removed and a file of this writer's own takes it.
[[nodiscard]] std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes,
                                                       FileSync sync = FileSync::Durable);

[[nodiscard]] inline std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& target,
                                                              std::string_view text,
                                                              FileSync sync = FileSync::Durable) {
  return write_file_atomic(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), sync);
}

}  // namespace vestrel
