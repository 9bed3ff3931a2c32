#pragma once
// System calls that fail on purpose, through a seccomp filter of the calling process: above all
// a function run in a child process in which every open of a folder (O_DIRECTORY) fails with
// EACCES, as a folder that cannot be flushed fails; ordinary files open as usual. Tests run as
// root, so permissions alone cannot make a folder fail. The child's exit status is the result.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <cstddef>

namespace vestrel::test_support {

// Makes every later call of the system call `number` in this process fail with `error`; with
// `flags` given, only calls whose argument `flags_argument` (counted from 0) has one of those
// bits (openat's flags are its argument 2, fstatat's its argument 3).
inline bool refuse_system_call(unsigned number, unsigned error, unsigned flags = 0, unsigned flags_argument = 2) {
  constexpr unsigned kArch = offsetof(struct seccomp_data, arch);
  constexpr unsigned kNr = offsetof(struct seccomp_data, nr);
  const unsigned flags_low = offsetof(struct seccomp_data, args) + flags_argument * sizeof(__u64);
  const unsigned all_bits = ~0u;
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArch),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNr),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_low),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flags == 0 ? all_bits : flags, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
      // Without flags every call fails, a third argument of 0 included.
      BPF_STMT(BPF_RET | BPF_K, flags == 0 ? SECCOMP_RET_ERRNO | error : SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

inline bool refuse_folder_opens() { return refuse_system_call(__NR_openat, EACCES, O_DIRECTORY); }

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
