#include "core/events/vault_event.hpp"

#include <gtest/gtest.h>

#include "core/events/canonical_json.hpp"
#include "support/hex.hpp"

namespace vestrel {
namespace {

using test_support::bytes_of;

const Uuid kEvent = *Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
const Uuid kClient = *Uuid::parse("2c5ea4c0-4067-41a3-9e11-2ae2e2f0d7a1");
const Uuid kAccount = *Uuid::parse("9f8e7d6c-5b4a-4321-8fed-cba987654321");
constexpr std::int64_t kCreated = 1709337600123;  // 2024-03-02T00:00:00.123Z

VaultEvent added_event() {
  AccountDraft draft{"Exemplo \"Ltda\"", "ana@exemplo.com", SecretBytes{'H', 'e', 'l', 'l', 'o', '!', 0xDE, 0xAD, 0xBE, 0xEF},
                     {"exemplo.com", "login.exemplo.com"}, 6, 30, OtpAlgorithm::Sha256};
  return {AccountEvent::added_from_draft(kAccount, draft), kEvent, kClient, kCreated};
}

std::string as_text(const SecretBytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(EventPlaintext, GoldenBytes) {
  const std::string envelope_head = R"({"client_id":"2c5ea4c0-4067-41a3-9e11-2ae2e2f0d7a1","created_at":"2024-03-02T00:00:00.123Z","data":)";
  const std::string envelope_tail = R"(,"event_id":"01890a5d-ac96-774b-bcce-b302099a8057","type":)";
  struct Case {
    VaultEvent event;
    std::string data;
    std::string type;
  };
  std::vector<Case> cases;
  const auto add = [&](AccountEvent event, std::string data, std::string type) {
    cases.push_back(Case{VaultEvent{std::move(event), kEvent, kClient, kCreated}, std::move(data), std::move(type)});
  };
  cases.push_back(Case{added_event(),
                       R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","algorithm":"SHA256","digits":6,"domains":["exemplo.com","login.exemplo.com"],"issuer":"Exemplo \"Ltda\"","label":"ana@exemplo.com","period":30,"secret":"JBSWY3DPEHPK3PXP"})",
                       "account.added.v1"});
  add(AccountEvent{AccountRenamed{kAccount, "Novo", "", {}}},
      R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","domains":[],"issuer":"Novo","label":""})",
      "account.renamed.v1");
  add(AccountEvent{AccountFavorited{kAccount, true}},
      R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","favorite":true})", "account.favorited.v1");
  add(AccountEvent{AccountDeleted{kAccount}}, R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})",
      "account.deleted.v1");
  for (const auto& c : cases) {
    const std::string text = as_text(write_event_plaintext(c.event));
    std::string expected = envelope_head;
    expected.append(c.data).append(envelope_tail).append("\"").append(c.type).append("\"}");
    EXPECT_EQ(text, expected);
    // The hand-written envelope is the canonical form of the same document.
    std::string again;
    write_canonical_json(Json::parse(text), again);
    EXPECT_EQ(again, text);
    // And it reads back to the same event.
    const auto back = parse_event_json(bytes_of(text));
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, c.event);
  }
}

std::string with_data(std::string_view data, std::string_view type = "account.added.v1") {
  return std::string(R"({"client_id":"2c5ea4c0-4067-41a3-9e11-2ae2e2f0d7a1","created_at":"2024-03-02T00:00:00.123Z","data":)") +
         std::string(data) + R"(,"event_id":"01890a5d-ac96-774b-bcce-b302099a8057","type":")" + std::string(type) + "\"}";
}

const std::string kAddedData =
    R"("account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","algorithm":"SHA1","domains":[],"issuer":"","label":"")";

TEST(ParseEventJson, Refusals) {
  struct Case {
    std::string name;
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"minimal added", with_data("{" + kAddedData + R"(,"digits":6,"period":30,"secret":"ab cd=="})"), true},
      {"digits 7", with_data("{" + kAddedData + R"(,"digits":7,"period":30,"secret":"AB"})"), false},
      {"period 45", with_data("{" + kAddedData + R"(,"digits":6,"period":45,"secret":"AB"})"), false},
      {"digits 6.0", with_data("{" + kAddedData + R"(,"digits":6.0,"period":30,"secret":"AB"})"), false},
      {"empty secret", with_data("{" + kAddedData + R"(,"digits":6,"period":30,"secret":"A"})"), false},
      {"bad secret", with_data("{" + kAddedData + R"(,"digits":6,"period":30,"secret":"A1"})"), false},
      {"sha1 lower",
       with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","algorithm":"sha1","domains":[],"issuer":"","label":"","digits":6,"period":30,"secret":"AB"})"),
       false},
      {"domain not a string", with_data("{" + kAddedData.substr(0, kAddedData.find("\"domains\"")) +
                                        R"("domains":["a",1],"issuer":"","label":"","digits":6,"period":30,"secret":"AB"})"),
       false},
      {"deleted with extra", with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","issuer":"x"})", "account.deleted.v1"), true},
      {"favorite not bool", with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","favorite":1})", "account.favorited.v1"), false},
      {"renamed without label", with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","issuer":"","domains":[]})", "account.renamed.v1"), false},
      {"bad account id", with_data(R"({"account_id":"9f8e7d6c"})", "account.deleted.v1"), false},
      {"data not object", with_data(R"([])", "account.deleted.v1"), false},
      {"trailing text", with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "account.deleted.v1") + "x", false},
      {"trailing space", with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "account.deleted.v1") + " \n", true},
      {"NUL then text",
       with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "account.deleted.v1") + std::string(1, '\0') + "x",
       false},
      {"zero-filled tail",
       with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "account.deleted.v1") + std::string(8, '\0'),
       false},
      {"top-level array", "[]", false},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_event_json(bytes_of(c.text));
    EXPECT_EQ(parsed.has_value(), c.ok) << c.name;
    if (!parsed) {
      EXPECT_EQ(parsed.error().kind, EventError::Kind::Malformed) << c.name;
    }
  }
}

TEST(ParseEventJson, TypesAndIds) {
  const auto unknown = parse_event_json(bytes_of(with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "account.moved.v1")));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), (EventError{EventError::Kind::UnknownType, "account.moved.v1"}));

  std::string numeric_type = with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "x");
  numeric_type.replace(numeric_type.find("\"x\""), 3, "7");
  EXPECT_EQ(parse_event_json(bytes_of(numeric_type)).error().kind, EventError::Kind::Malformed);

  std::string upper = with_data(R"({"account_id":"{9F8E7D6C-5B4A-4321-8FED-CBA987654321}"})", "account.deleted.v1");
  upper.replace(upper.find("01890a5d-ac96-774b-bcce-b302099a8057"), 36, "01890A5D-AC96-774B-BCCE-B302099A8057");
  const auto parsed = parse_event_json(bytes_of(upper));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->event_id, kEvent);
  EXPECT_EQ(parsed->event.account_id(), kAccount);
}

}  // namespace
}  // namespace vestrel
