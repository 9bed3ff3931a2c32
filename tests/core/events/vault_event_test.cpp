/*
 * Tests the vault event plaintext: write_event_plaintext turns a VaultEvent (an AccountEvent with
 * event id, client id and creation time) into JSON bytes, and parse_event_json reads such bytes
 * back or returns an EventError of kind Malformed or UnknownType. Golden texts set the exact bytes
 * written and check they equal write_canonical_json's output for the same document; tables set
 * which inputs are refused and which fault is reported first; and where quick_read_event returns
 * an event, parse_event_json_strictly must return the same one.
 */
#include "core/events/vault_event.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "core/events/canonical_json.hpp"
#include "support/hex.hpp"

namespace vestrel {
namespace {

using test_support::bytes_of;

const Uuid kEvent = *Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
const Uuid kClient = *Uuid::parse("2c5ea4c0-4067-41a3-9e11-2ae2e2f0d7a1");
const Uuid kAccount = *Uuid::parse("9f8e7d6c-5b4a-4321-8fed-cba987654321");
constexpr std::int64_t kCreated = 1709337600123;  // 2024-03-02T00:00:00.123Z

// An added event with a quoted issuer, two domains and a secret mixing text and high bytes, so the
// golden text covers escaping and the secret's text form.
VaultEvent added_event() {
  AccountDraft draft{"Exemplo \"Ltda\"", "ana@exemplo.com", SecretBytes{'H', 'e', 'l', 'l', 'o', '!', 0xDE, 0xAD, 0xBE, 0xEF},
                     {"exemplo.com", "login.exemplo.com"}, 6, 30, OtpAlgorithm::Sha256};
  return {AccountEvent::added_from_draft(kAccount, draft), kEvent, kClient, kCreated};
}

std::string as_text(const SecretBytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(EventPlaintext, GoldenBytes) {
  // The envelope members stand in byte order (client_id, created_at, data, event_id, type), the
  // order write_canonical_json gives.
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
  // The data keys are in byte order too; the secret is written as unpadded base32 and the
  // algorithm by its name.
  cases.push_back(Case{added_event(),
                       R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","algorithm":"SHA256","digits":6,"domains":["exemplo.com","login.exemplo.com"],"issuer":"Exemplo \"Ltda\"","label":"ana@exemplo.com","period":30,"secret":"JBSWY3DPEHPK3PXP"})",
                       "account.added.v1"});
  // A rename with an empty label and no domains still writes both members.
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

// Wraps the given data text in a full event with the golden envelope's member order; the type
// defaults to account.added.v1.
std::string with_data(std::string_view data, std::string_view type = "account.added.v1") {
  return std::string(R"({"client_id":"2c5ea4c0-4067-41a3-9e11-2ae2e2f0d7a1","created_at":"2024-03-02T00:00:00.123Z","data":)") +
         std::string(data) + R"(,"event_id":"01890a5d-ac96-774b-bcce-b302099a8057","type":")" + std::string(type) + "\"}";
}

// The added-event members other than digits, period and secret, without braces, so each case
// appends those three and closes the object.
const std::string kAddedData =
    R"("account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321","algorithm":"SHA1","domains":[],"issuer":"","label":"")";

TEST(ParseEventJson, Refusals) {
  struct Case {
    std::string name;
    std::string text;
    bool ok;
  };
  // The secret is read leniently ("ab cd==" passes), but "A" decodes to zero bytes and is refused;
  // digits 7 and 6.0 and period 45 are refused while 6 and 30 pass; the algorithm name needs its
  // case, domains must be strings, favorite a boolean, and a rename needs a label. Extra data
  // members are ignored, and after the object whitespace may follow but any other byte, NUL
  // included, is refused.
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
    // Every type in this table is known, so each refusal here is Malformed, never UnknownType.
    if (!parsed) {
      EXPECT_EQ(parsed.error().kind, EventError::Kind::Malformed) << c.name;
    }
  }
}

TEST(ParseEventJson, TypesAndIds) {
  const auto unknown = parse_event_json(bytes_of(with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "account.moved.v1")));
  ASSERT_FALSE(unknown.has_value());
  // An unknown type is its own error kind and carries the type text, which sets it apart from a
  // damaged event.
  EXPECT_EQ(unknown.error(), (EventError{EventError::Kind::UnknownType, "account.moved.v1"}));

  std::string numeric_type = with_data(R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})", "x");
  // Replacing the quoted type with a bare 7 makes it a number, which is Malformed rather than an
  // unknown type.
  numeric_type.replace(numeric_type.find("\"x\""), 3, "7");
  EXPECT_EQ(parse_event_json(bytes_of(numeric_type)).error().kind, EventError::Kind::Malformed);

  // The account id in braces and upper case, and an upper-case event id, still read to the same
  // Uuid values.
  std::string upper = with_data(R"({"account_id":"{9F8E7D6C-5B4A-4321-8FED-CBA987654321}"})", "account.deleted.v1");
  upper.replace(upper.find("01890a5d-ac96-774b-bcce-b302099a8057"), 36, "01890A5D-AC96-774B-BCCE-B302099A8057");
  const auto parsed = parse_event_json(bytes_of(upper));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->event_id, kEvent);
  EXPECT_EQ(parsed->event.account_id(), kAccount);
}

// An unknown type is reported only when the ids and the type are sound, before any other fault;
// only the object forms are read; the single-pass reader agrees with the strict one wherever it
// gives a value, whatever the member order.
TEST(ParseEventJson, OrderOfRefusalsAndForms) {
  const std::string deleted_data = R"({"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"})";
  // Erases a member from its name through the comma before the next member; it needs a member
  // after it, and none of the members removed here is last.
  const auto without = [](std::string text, std::string_view member) {
    const std::size_t start = text.find(member);
    const std::size_t end = text.find(",\"", start);
    return text.erase(start, end + 1 - start);
  };
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string moved = with_data(deleted_data, "account.moved.v1");
  const std::string deleted = with_data(deleted_data, "account.deleted.v1");
  struct Case {
    std::string name;
    std::string text;
    std::optional<EventError::Kind> error;  // none: read
  };
  using enum EventError::Kind;
  // With an unknown type, a missing or bad created_at or a missing data still gives UnknownType,
  // but a bad event id or a missing client id gives Malformed; for a known type a bad created_at
  // is Malformed. Array forms are refused, while a spaced event in another member order, an extra
  // member and data members of another type are read.
  const std::vector<Case> cases = {
      {"unknown type, no created_at", without(moved, "\"created_at\""), UnknownType},
      {"unknown type, no data", without(moved, "\"data\""), UnknownType},
      {"unknown type, bad created_at", replaced(moved, "2024-03-02T00:00:00.123Z", "yesterday"), UnknownType},
      {"unknown type, bad event id", replaced(moved, "01890a5d-ac96", "01890a5d-xc96"), Malformed},
      {"unknown type, no client id", without(moved, "\"client_id\""), Malformed},
      {"bad created_at", replaced(deleted, "2024-03-02T00:00:00.123Z", "yesterday"), Malformed},
      {"data in array form", with_data(R"(["9f8e7d6c-5b4a-4321-8fed-cba987654321"])", "account.deleted.v1"), Malformed},
      {"event in array form",
       R"(["2c5ea4c0-4067-41a3-9e11-2ae2e2f0d7a1","2024-03-02T00:00:00.123Z",{"account_id":"9f8e7d6c-5b4a-4321-8fed-cba987654321"},"01890a5d-ac96-774b-bcce-b302099a8057","account.deleted.v1"])",
       Malformed},
      {"type first, spaced",
       R"( { "type" : "account.favorited.v1", "event_id" : "01890a5d-ac96-774b-bcce-b302099a8057", "data" : { "favorite" : false, "account_id" : "9f8e7d6c-5b4a-4321-8fed-cba987654321" }, "created_at" : "2024-03-02T00:00:00.123Z", "client_id" : "2c5ea4c0-4067-41a3-9e11-2ae2e2f0d7a1" } )",
       std::nullopt},
      {"unknown member last", deleted.substr(0, deleted.size() - 1) + R"(,"note":"account.deleted.v1"})", std::nullopt},
      {"type of other data", with_data(deleted_data.substr(0, deleted_data.size() - 1) + R"(,"favorite":true})", "account.deleted.v1"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_event_json(bytes_of(c.text));
    // ASSERT stops the test at the first case with the wrong outcome, so the checks below call
    // error() only on a failed read.
    ASSERT_EQ(parsed.has_value(), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(parsed.error().kind, *c.error) << c.name;
      if (*c.error == UnknownType) {
        EXPECT_EQ(parsed.error().unknown_type, "account.moved.v1") << c.name;
      }
    }
    // quick_read_event may decline a text; where it does give an event, the strict parser must
    // give the same one.
    if (const auto quick = quick_read_event(bytes_of(c.text))) {
      EXPECT_EQ(parse_event_json_strictly(bytes_of(c.text)), *quick) << c.name;
    }
  }
}

}  // namespace
}  // namespace vestrel
