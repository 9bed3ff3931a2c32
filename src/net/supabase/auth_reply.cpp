#include "net/supabase/auth_reply.hpp"

namespace vestrel {
namespace {

constexpr std::string_view kUserLabel = "struct AuthUser";

constexpr MemberSpec kReplyMembers[] = {
    {"access_token"}, {"refresh_token"}, {"expires_in", Absent::Default}, {"expires_at", Absent::Default}, {"user"},
};
constexpr MemberSpec kUserMembers[] = {{"id"}, {"email", Absent::Default}};

std::expected<std::optional<std::int64_t>, JsonError> optional_i64(const Json* value, std::string_view name) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  auto number = json_i64(*value, name, AuthReply::type_label);
  if (!number) return std::unexpected(number.error());
  return *number;
}

std::expected<AuthUser, JsonError> read_user(const Json& value) {
  auto members = read_record(value, kUserLabel, kUserMembers);
  if (!members) return std::unexpected(members.error());
  auto id_text = json_string(*(*members)[0], "id", kUserLabel);
  if (!id_text) return std::unexpected(id_text.error());
  const auto id = Uuid::parse(*id_text);
  if (!id) return std::unexpected(JsonError{"invalid value: `id` of struct AuthUser is not a UUID"});
  AuthUser user{*id, std::nullopt};
  if (const Json* email = (*members)[1]; email != nullptr && !email->is_null()) {
    auto text = json_string(*email, "email", kUserLabel);
    if (!text) return std::unexpected(text.error());
    user.email = std::move(*text);
  }
  return user;
}

}  // namespace

std::expected<AuthReply, JsonError> AuthReply::read_json(const Json& value) {
  auto members = read_record(value, type_label, kReplyMembers);
  if (!members) return std::unexpected(members.error());
  const auto& m = *members;
  const Json& access = *m[0];
  const Json& refresh = *m[1];
  if (!access.is_string()) return std::unexpected(JsonError{"invalid type: `access_token` of struct AuthReply"});
  if (!refresh.is_string()) return std::unexpected(JsonError{"invalid type: `refresh_token` of struct AuthReply"});
  auto expires_in = optional_i64(m[2], "expires_in");
  if (!expires_in) return std::unexpected(expires_in.error());
  auto expires_at = optional_i64(m[3], "expires_at");
  if (!expires_at) return std::unexpected(expires_at.error());
  auto user = read_user(*m[4]);
  if (!user) return std::unexpected(user.error());
  return AuthReply{SecretText(access.get_ref<const std::string&>()), SecretText(refresh.get_ref<const std::string&>()),
                   *expires_in, *expires_at, std::move(*user)};
}

std::expected<AuthReply, HttpFailure> AuthReply::read_response(const HttpResponse& response) {
  auto body = response.json();
  if (!body) return std::unexpected(body.error());
  auto reply = read_json(*body);
  if (!reply) return std::unexpected(HttpFailure{HttpFailureKind::Decode, reply.error().description});
  return std::move(*reply);
}

}  // namespace vestrel
