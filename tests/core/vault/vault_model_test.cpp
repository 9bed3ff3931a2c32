/*
 * Checks the replay rules of VaultModel::apply_event and its revision counter. An account appears
 * with its first Added event, and later Added events for the same id are ignored. A deletion is
 * final, even when it comes before the add, and an event for an account that does not exist yet is
 * dropped. An event id seen before changes nothing, even if its first application did nothing.
 */
#include "core/vault/vault_model.hpp"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

const Uuid kAccount = *Uuid::parse("7d444840-9dc0-41d4-8e5c-8a1f5e6a2b3c");

// The event id is zero except its last byte, so equal numbers give equal ids and a test can replay
// the same event.
VaultEvent event(int id, AccountEvent change) {
  Uuid event_id{};
  event_id.bytes[15] = static_cast<std::uint8_t>(id);
  return VaultEvent{std::move(change), event_id, Uuid{}, 0};
}

// Every field is fixed, so AddedAccountTakesEveryField can compare the whole Account.
AccountEvent added(std::string issuer) {
  return AccountEvent{AccountEvent::Added{std::move(issuer), "label", SecretBytes{1, 2, 3}, {"a.com"}, kAccount, 6, 30,
                                          OtpAlgorithm::Sha1}};
}
AccountEvent renamed(std::string issuer) { return AccountEvent{AccountEvent::Renamed{kAccount, std::move(issuer), "new", {}}}; }
AccountEvent favorited(bool on) { return AccountEvent{AccountEvent::Favorited{kAccount, on}}; }
AccountEvent deleted() { return AccountEvent{AccountEvent::Deleted{kAccount}}; }

// In the rename case, event 1 first arrives before the account exists and is dropped, yet its id
// counts as seen, so the same rename replayed after the add does nothing and the issuer stays A.
TEST(VaultModel, ReplayRules) {
  const struct {
    const char* what;
    std::vector<VaultEvent> events;
    std::optional<std::string> issuer;  // of the account, when it exists afterwards
    bool favorite = false;
  } cases[] = {
      {"added", {event(1, added("A"))}, "A"},
      {"the first added event wins", {event(1, added("A")), event(2, added("B"))}, "A"},
      {"renamed and favourited", {event(1, added("A")), event(2, renamed("R")), event(3, favorited(true))}, "R", true},
      {"deleted", {event(1, added("A")), event(2, deleted())}, std::nullopt},
      {"deleted, then added again with the same id", {event(1, added("A")), event(2, deleted()), event(3, added("B"))},
       std::nullopt},
      {"deleted before it was added", {event(1, deleted()), event(2, added("A"))}, std::nullopt},
      {"a rename before the add is lost for good",
       {event(1, renamed("R")), event(2, added("A")), event(1, renamed("R"))}, "A"},
      {"the same event id twice has no second effect",
       {event(1, added("A")), event(2, favorited(true)), event(3, favorited(false)), event(2, favorited(true))}, "A",
       false},
  };
  for (const auto& c : cases) {
    VaultModel model;
    for (const auto& e : c.events) model.apply_event(e);
    const auto found = model.accounts.find(kAccount);
    ASSERT_EQ(found != model.accounts.end(), c.issuer.has_value()) << c.what;
    if (c.issuer) {
      EXPECT_EQ(found->second.issuer, *c.issuer) << c.what;
      EXPECT_EQ(found->second.favorite, c.favorite) << c.what;
    }
  }
}

TEST(VaultModel, AddedAccountTakesEveryField) {
  VaultModel model;
  model.apply_event(event(1, added("Issuer")));
  model.apply_event(event(2, renamed("Other")));
  const Account& account = model.accounts.at(kAccount);
  // The rename replaced issuer and label and emptied the domain list; the other fields come from
  // the add, and favorite starts false.
  EXPECT_EQ(account, (Account{kAccount, "Other", "new", SecretBytes{1, 2, 3}, {}, 6, 30, OtpAlgorithm::Sha1, false}));
  // Both event ids are recorded, including the rename's.
  EXPECT_EQ(model.applied_event_ids.size(), 2u);
  EXPECT_TRUE(model.deleted_account_ids.empty());
}

// What is kept from the accounts (the code list's order) is made again when the revision moves:
// it moves with every applied event and is new for every model made, copied or assigned, while
// equal models stay equal whatever their revisions.
TEST(VaultModel, RevisionMovesWithEveryChange) {
  VaultModel model;
  std::uint64_t seen = model.revision.value();
  auto moved = [&] {
    const bool changed = model.revision.value() != seen;
    seen = model.revision.value();
    return changed;
  };
  model.apply_event(event(1, added("A")));
  EXPECT_TRUE(moved()) << "added";
  model.apply_event(event(2, renamed("R")));
  EXPECT_TRUE(moved()) << "renamed, same count";
  model.apply_event(event(2, renamed("R")));
  EXPECT_FALSE(moved()) << "an event id seen before changes nothing";

  VaultModel copy = model;
  EXPECT_NE(copy.revision.value(), model.revision.value());
  EXPECT_EQ(copy, model);
  const std::uint64_t copied = copy.revision.value();
  model = std::move(copy);
  EXPECT_TRUE(moved()) << "assigned";
  // Move assignment gives a revision different from the moved-from copy's as well.
  EXPECT_NE(model.revision.value(), copied);
  model = VaultModel{};
  EXPECT_TRUE(moved()) << "emptied";
  EXPECT_EQ(model, VaultModel{});
}

}  // namespace
}  // namespace vestrel
