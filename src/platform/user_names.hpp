#pragma once
// Users as the messages name them.
#include <sys/types.h>

#include <optional>
#include <string>

namespace vestrel {

// The login name the password database gives the user id; none when it has no entry for it.
std::optional<std::string> user_name(uid_t uid);

// "uid 1001, maria", or "uid 100000" when the password database has no entry for it.
std::string owner_text(uid_t uid);

}  // namespace vestrel
