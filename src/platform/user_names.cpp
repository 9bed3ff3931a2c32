/*
 * Looks up a user id in the password database with the reentrant getpwuid_r and turns it into the
 * text the messages print, falling back to the bare id.
 */
#include "platform/user_names.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vestrel {

std::optional<std::string> user_name(uid_t uid) {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system gives no bound for an entry, and 16384 bytes is then used.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_name == nullptr || *found->pw_name == '\0') return std::nullopt;
  return std::string(found->pw_name);
}

std::string owner_text(uid_t uid) {
  std::string text = "uid " + std::to_string(uid);
  if (auto name = user_name(uid)) text += ", " + *name;
  return text;
}

}  // namespace vestrel
