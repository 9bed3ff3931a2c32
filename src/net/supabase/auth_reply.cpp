#include "net/supabase/auth_reply.hpp"

#include "base/try.hpp"

namespace vestrel {
namespace {

constexpr std::string_view kUserLabel = "struct AuthUser";

constexpr MemberSpec kReplyMembers[] = {
    {"access_token"}, {"refresh_token"}, {"expires_in", Absent::Default}, {"expires_at", Absent::Default}, {"user"},
};
constexpr MemberSpec kUserMembers[] = {{"id"}, {"email", Absent::Default}};

[[nodiscard]] std::expected<std::optional<std::int64_t>, JsonError> optional_i64(const Json* value, std::string_view name) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  return VESTREL_TRY(json_i64(*value, name, AuthReply::type_label));
}

[[nodiscard]] std::expected<AuthUser, JsonError> read_user(const Json& value) {
  const auto members = VESTREL_TRY(read_record(value, kUserLabel, kUserMembers));
  const auto id_text = VESTREL_TRY(json_string(*members[0], "id", kUserLabel));
  const auto id = Uuid::parse(id_text);
  if (!id) return std::unexpected(JsonError{"invalid value: `id` of struct AuthUser is not a UUID"});
  AuthUser user{*id, std::nullopt};
  if (const Json* email = members[1]; email != nullptr && !email->is_null()) {
    user.email = VESTREL_TRY(json_string(*email, "email", kUserLabel));
  }
  return user;
}

}  // namespace

std::expected<AuthReply, JsonError> AuthReply::read_json(const Json& value) {
  const auto m = VESTREL_TRY(read_record(value, type_label, kReplyMembers));
  const Json& access = *m[0];
  const Json& refresh = *m[1];
  if (!access.is_string()) return std::unexpected(JsonError{"invalid type: `access_token` of struct AuthReply"});
  if (!refresh.is_string()) return std::unexpected(JsonError{"invalid type: `refresh_token` of struct AuthReply"});
  const auto expires_in = VESTREL_TRY(optional_i64(m[2], "expires_in"));
  const auto expires_at = VESTREL_TRY(optional_i64(m[3], "expires_at"));
  auto user = VESTREL_TRY(read_user(*m[4]));
  return AuthReply{SecretText(access.get_ref<const std::string&>()), SecretText(refresh.get_ref<const std::string&>()),
                   expires_in, expires_at, std::move(user)};
}

std::expected<AuthReply, HttpFailure> AuthReply::read_response(const HttpResponse& response) {
  const auto body = VESTREL_TRY(response.json());
  auto reply = read_json(body);
  if (!reply) return std::unexpected(HttpFailure{HttpFailureKind::Decode, reply.error().description});
  return std::move(*reply);
}

}  // namespace vestrel
