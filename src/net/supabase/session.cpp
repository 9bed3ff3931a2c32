/*
 * Builds a Session from an auth reply and converts sessions to and from the stored SessionRecord.
 * The conversions copy the tokens byte for byte between SecretText and SecretBytes through two
 * local helpers and pass the other fields through unchanged.
 */
#include "net/supabase/session.hpp"

#include "base/checked_math.hpp"

namespace vestrel {

namespace {
constexpr std::int64_t kDefaultLifetimeSeconds = 3600;
}

std::optional<Session> Session::from_auth_reply(const AuthReply& reply, std::string_view fallback_email,
                                                std::int64_t now) {
  std::optional<std::int64_t> expires_at = reply.expires_at;
  // For example, a reply with neither expiry field at now = 1000 gets 1000 + 3600 = 4600; an
  // overflowing sum leaves it empty.
  if (!expires_at) expires_at = checked_add(now, reply.expires_in.value_or(kDefaultLifetimeSeconds));
  if (!expires_at) return std::nullopt;
  // A present but empty e-mail counts as absent, so the fallback is used.
  const bool has_email = reply.user.email && !reply.user.email->empty();
  return Session{reply.access_token, reply.refresh_token, *expires_at, reply.user.id,
                 has_email ? *reply.user.email : std::string(fallback_email)};
}

namespace {

SecretBytes bytes_of(const SecretText& text) {
  const auto view = text.view();
  return SecretBytes(view.begin(), view.end());
}

SecretText text_of(const SecretBytes& bytes) {
  // Reads the same bytes back as characters, undoing bytes_of.
  return SecretText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

SessionRecord to_session_record(const Session& session) {
  return SessionRecord{bytes_of(session.access_token), bytes_of(session.refresh_token), session.expires_at,
                       session.user_id, session.email};
}

Session session_from_record(const SessionRecord& record) {
  return Session{text_of(record.access_token), text_of(record.refresh_token), record.expires_at, record.user_id,
                 record.email};
}

}  // namespace vestrel
