#pragma once
// Runs a function in a child process in which every open of a folder (O_DIRECTORY) fails with
// EACCES, as a folder that cannot be flushed fails; ordinary files open as usual. Tests run as
// root, so permissions alone cannot make a folder fail. The child's exit status is the result.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>

namespace vestrel::test_support {

inline bool refuse_folder_opens() {
  constexpr unsigned kArch = offsetof(struct seccomp_data, arch);
  constexpr unsigned kNr = offsetof(struct seccomp_data, nr);
  constexpr unsigned kFlagsLow = offsetof(struct seccomp_data, args[2]);  // openat's flags
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArch),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNr),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlagsLow),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The child's exit status: `run`'s result when it ran (0-125), 126 when the filter could not be
// installed, -1 when the child did not exit normally.
template <class Run>
int with_folder_opens_refused(Run run) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (!refuse_folder_opens()) ::_exit(126);
    ::_exit(run());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vestrel::test_support
