#include "platform/user_folders.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foreign_entries.hpp"
#include "platform/posix_file.hpp"

namespace vestrel {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> home_from_password_entry() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

void explain(std::string_view what, const std::filesystem::path& folder, std::string_view outcome) {
  std::fprintf(stderr, "Vestrel: the %.*s %s %.*s.\n", static_cast<int>(what.size()), what.data(), folder.c_str(),
               static_cast<int>(outcome.size()), outcome.data());
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
  return home_from_password_entry();
}

std::optional<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view home_relative) {
  if (auto from_env = absolute_from_env(variable)) return from_env;
  if (auto home = home_dir()) return *home / home_relative;
  return std::nullopt;
}

std::error_code create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder.lexically_normal()) {
    partial /= part;
    if (part.empty() || part == partial.root_path()) continue;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
  }
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return error ? error : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

std::error_code check_private_folder(const std::filesystem::path& folder, std::string_view what) {
  // The checks are about the folder itself: a symbolic link at its name is refused, and
  // O_NOFOLLOW keeps one put there after the lstat from being followed.
  struct stat link {};
  if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    explain(what, folder, "is a symbolic link; it is not used");
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const std::error_code error = last_system_error();
    if (error == std::errc::not_a_directory) {
      explain(what, folder, "is not a folder; it is not used");
    } else {
      explain(what, folder, "cannot be opened (" + error.message() + "); it is not used");
    }
    return error;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return last_system_error();
  if (st.st_uid != ::geteuid()) {
    explain(what, folder, "belongs to another user; it is not used");
    return std::make_error_code(std::errc::operation_not_permitted);
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    if (::fchmod(fd.get(), 0700) != 0) {
      const std::error_code error = last_system_error();
      explain(what, folder, "is writable by other users and cannot be closed to them; it is not used");
      return error;
    }
    explain(what, folder, "was writable by other users; it is now closed to them (mode 0700)");
    // What other users put there meanwhile is not trusted: a lock file one of them holds would
    // keep every start failing, a file of theirs would be read as the user's.
    if (const std::error_code error = remove_foreign_entries(fd.get(), folder, st.st_uid)) return error;
  }
  return {};
}

std::error_code make_private_folder(const std::filesystem::path& folder, std::string_view what) {
  if (const std::error_code error = create_private_folders(folder)) {
    // Something at the name itself (a file, a symbolic link) is explained by the check below.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
      explain(what, folder, "cannot be created (" + error.message() + ")");
      return error;
    }
  }
  return check_private_folder(folder, what);
}

}  // namespace vestrel
