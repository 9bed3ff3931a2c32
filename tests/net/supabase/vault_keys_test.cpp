// The row of wrapped vault keys: its wire form and its round trip through the stand-in, whose
// JSON columns come back in the database's own layout.
#include <gtest/gtest.h>

#include "base/random.hpp"
#include "net/support/backend_fixture.hpp"

namespace vestrel::test_support {
namespace {

constexpr const char* kTable = "/rest/v1/vault_keys";

// Builds a full set of wrapped keys; the salt byte is the only argument, so calls with different
// values give rows that differ in their KDF salt as well as in their random wrapping key.
WrappedVaultKeys sample_keys(std::uint8_t salt_byte = 7) {
  Key32 key;
  fill_random(key.span());
  // The same 32 bytes are sealed twice, once under each label, so both wrapped copies carry one
  // vault key.
  const std::vector<std::uint8_t> vault_key(32, 0x42);
  WrappedVaultKeys keys;
  keys.wrapped_by_password = SealedBlob::seal(key.span(), vault_key, as_bytes("password"));
  keys.wrapped_by_recovery = SealedBlob::seal(key.span(), vault_key, as_bytes("recovery"));
  // The salt is 16 copies of `salt_byte`; the algorithm, opslimit and memlimit stay fixed across
  // calls.
  keys.password_kdf = KdfParams{"argon2id13", std::vector<std::uint8_t>(16, salt_byte), 3, 67'108'864};
  return keys;
}

// Pins the exact JSON that goes out for a row; the dump lists object keys in sorted order, so the
// string below is compared byte for byte.
TEST(VaultKeysRow, WireForm) {
  WrappedVaultKeys keys;
  // Byte lists of one or two elements keep every Base64 value in the expected string short.
  keys.wrapped_by_password = SealedBlob{"xchacha20poly1305", {1, 2}, {3}, 1};
  keys.wrapped_by_recovery = SealedBlob{"xchacha20poly1305", {4}, {5, 6}, 1};
  keys.password_kdf = KdfParams{"argon2id13", {0xFF}, 3, 67'108'864};
  // The id is parsed from upper-case hex and comes out lower-case in `user_id`.
  const auto id = Uuid::parse("3B241101-E2BB-4255-8CAF-4136C566A962").value();
  // The timestamp in seconds turns into the `updated_at` text with a `.000Z` millisecond tail.
  EXPECT_EQ(vault_keys_row_json(id, keys, 1'700'000'000).dump(),
            R"({"password_kdf":{"alg":"argon2id13","memlimit":67108864,"opslimit":3,"salt":"/w=="},)"
            R"("updated_at":"2023-11-14T22:13:20.000Z","user_id":"3b241101-e2bb-4255-8caf-4136c566a962",)"
            R"("wrapped_by_password":{"alg":"xchacha20poly1305","ct":"AQI=","nonce":"Aw==","v":1},)"
            R"("wrapped_by_recovery":{"alg":"xchacha20poly1305","ct":"BA==","nonce":"BQY=","v":1}})");
}

using VaultKeys = BackendFixture;

// One signed-in user goes through the row's whole life in order: absent, created, refused a second
// time, replaced; then the logged requests are checked.
TEST_F(VaultKeys, CreateFetchReplace) {
  const auto user = sign_in("gil@example.com");
  // A missing row is not an error: the outer result holds a value and the inner optional is empty.
  auto none = run(client->fetch_wrapped_vault_keys());
  ASSERT_TRUE(none.has_value()) << none.error().fmt_debug();
  EXPECT_FALSE(none->has_value());

  const auto keys = sample_keys();
  ASSERT_TRUE(run(client->create_vault_keys(user.user_id, keys)).has_value());
  auto fetched = run(client->fetch_wrapped_vault_keys());
  ASSERT_TRUE(fetched.has_value() && fetched->has_value());
  EXPECT_EQ(**fetched, keys);

  // A second creation is refused by the backend with the unique-key code the caller checks for.
  auto duplicate = run(client->create_vault_keys(user.user_id, sample_keys(8)));
  ASSERT_FALSE(duplicate.has_value());
  EXPECT_EQ(duplicate.error().kind, BackendError::Server);
  // "23505" is the unique-key code; the client passes it through in `code` with kind `Server`.
  EXPECT_EQ(duplicate.error().code, "23505");

  // Salt 9 makes the replacement differ from both the first row and the refused one.
  const auto replaced = sample_keys(9);
  ASSERT_TRUE(run(client->replace_vault_keys(user.user_id, replaced)).has_value());
  EXPECT_EQ(run(client->fetch_wrapped_vault_keys())->value(), replaced);

  // Only the last GET is checked; every fetch in this test targets the same URL.
  const auto requests = backend->requests().on(std::string("GET ") + kTable);
  // The commas between column names are percent-encoded as %2C, and `limit=1` asks for a single
  // row.
  EXPECT_EQ(requests.back().target,
            "/rest/v1/vault_keys?select=wrapped_by_password%2Cpassword_kdf%2Cwrapped_by_recovery&limit=1");
  const auto post = backend->requests().on(std::string("POST ") + kTable).at(0);
  EXPECT_EQ(post.header("prefer"), "return=minimal");
  EXPECT_TRUE(post.header("authorization").value_or("").starts_with("Bearer "));
  const auto patch = backend->requests().on(std::string("PATCH ") + kTable).at(0);
  // The PATCH filters by `user_id` with the lower-case text form of the signed-in user's id.
  EXPECT_EQ(patch.target, "/rest/v1/vault_keys?user_id=eq." + user.user_id.to_string());
  EXPECT_EQ(patch.header("prefer"), "return=representation");
  // A write stamps `updated_at` in whole seconds, so the milliseconds are always zero.
  EXPECT_TRUE(nlohmann::json::parse(patch.body)["updated_at"].get<std::string>().ends_with(".000Z"));
}

// Another user's id in the row is refused by the row rules; replacing a row that does not exist
// changes nothing and says so.
TEST_F(VaultKeys, RowRules) {
  sign_in("hugo@example.com");
  // A well-formed id that belongs to no signed-in user here.
  const auto stranger = Uuid::parse("3b241101-e2bb-4255-8caf-4136c566a962").value();
  auto refused = run(client->create_vault_keys(stranger, sample_keys()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, BackendError::NotAuthenticated);  // 403 with 42501
  // The PATCH matches no row; the client reports that as a server error with no code and the text
  // "notFound".
  auto missing = run(client->replace_vault_keys(stranger, sample_keys()));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), BackendError::server(std::nullopt, "notFound"));
}

// Fault replies stand in for the backend's answers, showing which GET and PATCH bodies the client
// accepts.
TEST_F(VaultKeys, ReplyShapes) {
  sign_in("iris@example.com");
  const auto keys = sample_keys();
  // The row is built from the same JSON encoders the client decodes with, so only the reply's
  // shape changes between cases.
  const std::string row =
      R"({"wrapped_by_password": )" + SealedBlob::to_json_value(keys.wrapped_by_password).dump() +
      R"(, "password_kdf": )" + KdfParams::to_json_value(keys.password_kdf).dump() + R"(, "wrapped_by_recovery": )" +
      SealedBlob::to_json_value(keys.wrapped_by_recovery).dump() + "}";
  const std::string get = std::string("GET ") + kTable;
  const std::string patch = std::string("PATCH ") + kTable;

  // A second element without the key columns makes the whole reply invalid, even though the first
  // row is complete.
  backend->faults().set(get, Fault::reply(200, "[" + row + ", \n " + R"({"other": 1})" + "]"));
  EXPECT_EQ(run(client->fetch_wrapped_vault_keys()).error(), BackendError::invalid_reply());
  // With two good rows the fetch still succeeds and gives the first row's keys.
  backend->faults().set(get, Fault::reply(200, "[" + row + ", \n " + row + "]"));
  EXPECT_EQ(run(client->fetch_wrapped_vault_keys())->value(), keys);
  // A bare object, an object whose column has the wrong type, and an array followed by stray text
  // are each refused.
  for (const char* body : {"{}", R"({"wrapped_by_password": 1})", "[] x"}) {
    backend->faults().set(get, Fault::reply(200, body));
    EXPECT_EQ(run(client->fetch_wrapped_vault_keys()).error(), BackendError::invalid_reply()) << body;
  }

  // A PATCH reply passes when it is a non-empty array; the returned row itself is not decoded, so
  // `{}` inside it is enough, and the fault answers whatever id is sent.
  backend->faults().set(patch, Fault::reply(200, "[{}]"));
  EXPECT_TRUE(run(client->replace_vault_keys(Uuid{}, keys)).has_value());
  // A bare object where an array is expected is an invalid reply.
  backend->faults().set(patch, Fault::reply(200, "{}"));
  EXPECT_EQ(run(client->replace_vault_keys(Uuid{}, keys)).error(), BackendError::invalid_reply());
  // An empty array means no row was changed and gives the same "notFound" error as a real miss.
  backend->faults().set(patch, Fault::reply(200, "[]"));
  EXPECT_EQ(run(client->replace_vault_keys(Uuid{}, keys)).error(), BackendError::server(std::nullopt, "notFound"));
}

}  // namespace
}  // namespace vestrel::test_support
