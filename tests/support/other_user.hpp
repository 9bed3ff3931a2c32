#pragma once
// Running part of a test as another user, for tests run as root that need files of several owners.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace vestrel::test_support {

// Runs `use` in a child process that has become `user` (its stderr going to `stderr_file`, when
// one is given): 1 when it returned true, 0 when false, another value when the child failed.
inline int run_as_user(uid_t user, const std::function<bool()>& use, const std::filesystem::path& stderr_file = {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!stderr_file.empty()) {
      const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(3);
    }
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) {
      ::_exit(4);
    }
    ::_exit(use() ? 1 : 0);
  }
  int status = 0;
  pid_t waited = 0;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (child < 0 || waited != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder under which a test run as root may make folders that `user` can enter: the system's
// temporary folder ($TMPDIR, else /tmp), else /tmp or /var/tmp, the first that a process of
// `user` can pass through. The folder CTest gives the tests (inside the build tree) is not
// looked at: a checkout in root's 0700 home keeps every other user out of it. When there is no
// such folder, why.
inline std::expected<std::filesystem::path, std::string> temp_root_reachable_by(uid_t user) {
  std::error_code error;
  const std::filesystem::path candidates[] = {std::filesystem::temp_directory_path(error), "/tmp", "/var/tmp"};
  std::string tried;
  for (const auto& candidate : candidates) {
    if (candidate.empty()) continue;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (run_as_user(user, [&] { return ::access(candidate.c_str(), X_OK) == 0; }) == 1) return candidate;
    tried += (tried.empty() ? "" : ", ") + candidate.string();
  }
  return std::unexpected("uid " + std::to_string(user) + " cannot enter any temporary folder (" + tried + ")");
}

}  // namespace vestrel::test_support
