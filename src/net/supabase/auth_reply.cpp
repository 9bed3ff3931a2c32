/*
 * Reads the token reply through two field tables that read_table walks, one for the reply and one
 * for its nested user. Each entry pairs a member name, and whether a missing member falls back to
 * the default, with a reader lambda; the writer slot is null. Tokens go straight from the JSON
 * string into SecretText, and the user id must parse as a UUID. read_response turns a table error
 * into a Decode failure.
 */
#include "net/supabase/auth_reply.hpp"

#include "base/try.hpp"
#include "core/json/record_table.hpp"

namespace vestrel {
namespace {

constexpr std::string_view kUserLabel = "struct AuthUser";

// Replies are only read: their tables have no writers.
using UserField = Field<AuthUser>;
using ReplyField = Field<AuthReply>;

constexpr std::array<UserField, 2> kUserFields = {
    UserField{{"id"},
              [](const Json& value, AuthUser& user, std::string_view name,
                 std::string_view type_label) -> std::expected<void, JsonError> {
                // A string that is not a UUID is refused with this message; a value that is not a
                // string is refused by json_string.
                const auto id = Uuid::parse(VESTREL_TRY(json_string(value, name, type_label)));
                if (!id) return std::unexpected(JsonError{"invalid value: `id` of struct AuthUser is not a UUID"});
                user.id = *id;
                return {};
              },
              nullptr},
    // A null e-mail is none.
    UserField{{"email", Absent::Default},
              [](const Json& value, AuthUser& user, std::string_view name,
                 std::string_view type_label) -> std::expected<void, JsonError> {
                // Absent::Default covers a missing e-mail and this check covers null; both leave
                // `email` empty.
                if (!value.is_null()) user.email = VESTREL_TRY(json_string(value, name, type_label));
                return {};
              },
              nullptr},
};

// A token, copied from the document straight into zero-filling memory.
template <SecretText AuthReply::*Token>
constexpr ReplyField token_field(std::string_view name) {
  // These members have no Absent::Default, so they are required. Any non-string value, null
  // included, refuses the whole reply.
  return {{name},
          [](const Json& value, AuthReply& reply, std::string_view member,
             std::string_view type_label) -> std::expected<void, JsonError> {
            if (!value.is_string()) {
              return std::unexpected(JsonError{"invalid type: `" + std::string(member) + "` of " +
                                               std::string(type_label)});
            }
            reply.*Token = SecretText(value.get_ref<const std::string&>());
            return {};
          },
          nullptr};
}

// A whole number of seconds; a missing or null member is none.
template <std::optional<std::int64_t> AuthReply::*Seconds>
constexpr ReplyField seconds_field(std::string_view name) {
  return {{name, Absent::Default},
          [](const Json& value, AuthReply& reply, std::string_view member,
             std::string_view type_label) -> std::expected<void, JsonError> {
            // A missing or null member leaves none; a value that is not an integer is refused by
            // json_i64.
            if (!value.is_null()) reply.*Seconds = VESTREL_TRY(json_i64(value, member, type_label));
            return {};
          },
          nullptr};
}

// The reply's members in field order (the array form's order).
constexpr std::array<ReplyField, 5> kReplyFields = {
    token_field<&AuthReply::access_token>("access_token"),
    token_field<&AuthReply::refresh_token>("refresh_token"),
    seconds_field<&AuthReply::expires_in>("expires_in"),
    seconds_field<&AuthReply::expires_at>("expires_at"),
    ReplyField{{"user"},
               [](const Json& value, AuthReply& reply, std::string_view,
                  std::string_view) -> std::expected<void, JsonError> {
                 // `user` is required, and a fault inside it refuses the whole reply.
                 reply.user = VESTREL_TRY(read_table<AuthUser>(value, kUserLabel, kUserFields));
                 return {};
               },
               nullptr},
};

}  // namespace

std::expected<AuthReply, JsonError> AuthReply::read_json(const Json& value) {
  return read_table<AuthReply>(value, type_label, kReplyFields);
}

std::expected<AuthReply, HttpFailure> AuthReply::read_response(const HttpResponse& response) {
  // A body that is not JSON fails here with the client's own failure, passed on unchanged.
  const auto body = VESTREL_TRY(response.json());
  auto reply = read_json(body);
  if (!reply) return std::unexpected(HttpFailure{HttpFailureKind::Decode, reply.error().description});
  return std::move(*reply);
}

}  // namespace vestrel
