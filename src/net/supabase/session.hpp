#pragma once
// The signed-in session. Its tokens live in SecretText, so every copy of them is zero-filled over
// its whole storage when released or replaced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_text.hpp"
#include "core/store/session_file.hpp"
#include "core/uuid/uuid.hpp"
#include "net/supabase/auth_reply.hpp"

namespace vestrel {

struct Session {
  SecretText access_token;
  SecretText refresh_token;
  std::int64_t expires_at = 0;  // Unix seconds at which access_token expires
  Uuid user_id;
  std::string email;  // may be empty

  // Expiry: the reply's "expires_at", else now plus "expires_in", else now plus 3600. E-mail: the
  // reply's when present and not empty, else `fallback_email`. None when the expiry overflows.
  static std::optional<Session> from_auth_reply(const AuthReply& reply, std::string_view fallback_email,
                                                std::int64_t now);
};

// The same session as "session.bin" keeps it, and back; the token copies are zero-filling too.
SessionRecord to_session_record(const Session& session);
Session session_from_record(const SessionRecord& record);

// What a completed sign-in tells its caller.
struct SignedInUser {
  Uuid user_id;
  std::string email;
};

}  // namespace vestrel
