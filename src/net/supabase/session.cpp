#include "net/supabase/session.hpp"

#include "core/common/checked_math.hpp"

namespace vestrel {

namespace {
constexpr std::int64_t kDefaultLifetimeSeconds = 3600;
}

std::optional<Session> Session::from_auth_reply(const AuthReply& reply, std::string_view fallback_email,
                                                std::int64_t now) {
  std::optional<std::int64_t> expires_at = reply.expires_at;
  if (!expires_at) expires_at = checked_add(now, reply.expires_in.value_or(kDefaultLifetimeSeconds));
  if (!expires_at) return std::nullopt;
  const bool has_email = reply.user.email && !reply.user.email->empty();
  return Session{reply.access_token, reply.refresh_token, *expires_at, reply.user.id,
                 has_email ? *reply.user.email : std::string(fallback_email)};
}

}  // namespace vestrel
