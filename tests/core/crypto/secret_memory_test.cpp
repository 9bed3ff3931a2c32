#include "base/secret_memory.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/secret_bytes.hpp"
#include "base/secret_text.hpp"
#include "core/crypto/vault_keys.hpp"

namespace vestrel {
namespace {

// The kernel's flags for the mapping that holds `address` ("dd": left out of core dumps, "lo":
// locked in memory), from /proc/self/smaps.
std::optional<std::string> mapping_flags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.substr(8) + " ";
    }
  }
  return std::nullopt;
}

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;  // both sanitizers turn mlock into a no-op
#else
  return false;
#endif
}

// The long-lived key buffers must not end up in a core dump (or, where locking is allowed, in
// swap).
TEST(GuardedBytes, KeysAndTokensStayOutOfCoreDumps) {
  const Key32 vault_key;
  const SecretText token("eyJhbGciOiJIUzI1NiJ9.access");
  const Key32 recovery_key;
  const SecretText recovery_text = format_recovery_key(recovery_key);
  const struct {
    const char* what;
    const void* address;
  } buffers[] = {
      {"vault key", vault_key.data()},
      {"session token", token.view().data()},
      {"recovery key text", recovery_text.view().data()},
  };
  for (const auto& b : buffers) {
    const auto flags = mapping_flags(b.address);
    ASSERT_TRUE(flags) << b.what;
    EXPECT_NE(flags->find(" dd "), std::string::npos) << b.what << ":" << *flags;
    if (::geteuid() == 0 && !sanitized_build()) {
      EXPECT_NE(flags->find(" lo "), std::string::npos) << b.what << ":" << *flags;
    }
  }
  EXPECT_EQ(recovery_text.size(), 64u);
}

TEST(GuardedBytes, CopiesAndMovesKeepTheirBytes) {
  SecretText token("refresh-token");
  SecretText copy = token;
  EXPECT_NE(copy.view().data(), token.view().data());
  SecretText moved = std::move(copy);
  EXPECT_EQ(moved.view(), "refresh-token");
  token = SecretText();
  EXPECT_TRUE(token.empty());
  EXPECT_EQ(token.view(), "");

  Key32 key;
  key.data()[0] = 7;
  Key32 other = key;
  EXPECT_TRUE(other == key);
  other.wipe();
  EXPECT_FALSE(other == key);
  other = key;
  EXPECT_TRUE(other == key);
}

// Without the right to lock memory (an ordinary user past RLIMIT_MEMLOCK) keys still work: the
// pages just stay unlocked. Checked in a child that gives up that right.
TEST(GuardedBytes, WorkWhenMemoryCannotBeLocked) {
  const pid_t child = ::fork();
  if (child == 0) {
    struct __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct caps[2] {};
    if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(10);
    caps[CAP_TO_INDEX(CAP_IPC_LOCK)].effective &= ~CAP_TO_MASK(CAP_IPC_LOCK);
    if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(11);
    const struct rlimit none {0, 0};
    if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0) ::_exit(12);
    alignas(4096) static unsigned char page[4096];
    if (!sanitized_build() && ::mlock(page, sizeof page) == 0) ::_exit(13);  // locking must fail here
    Key32 key;
    key.data()[31] = 9;
    const Key32 copy = key;
    const SecretText text("token");
    const bool works = copy == key && copy.data()[31] == 9 && text.view() == "token";
    ::_exit(works ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vestrel
