#pragma once
// The verified installer on disk. Its folder is private to the user (0700, ours, not a symbolic
// link), so no other local user can plant or swap the file between verification and start.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vestrel {

// Creates `folder` (0700, with its parents) and checks it, then writes the bytes to a fresh file
// of its own (O_EXCL, O_NOFOLLOW, mode 0700), flushes it and renames it to `file_name`. The
// operating system's description of the first failure; no partial file is left behind.
[[nodiscard]] std::expected<std::filesystem::path, std::string> write_installer(const std::filesystem::path& folder,
                                                                  std::string_view file_name,
                                                                  std::span<const std::uint8_t> bytes);

// Hashes the file at `path` (a regular file, not followed through a symbolic link) and compares it
// with `sha256_lower_hex`: "SHA-256 não confere" when it differs, the system's description when
// it cannot be read.
[[nodiscard]] std::expected<void, std::string> recheck_installer(const std::filesystem::path& path, std::string_view sha256_lower_hex);

}  // namespace vestrel
