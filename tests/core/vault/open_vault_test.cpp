/*
 * Exercises OpenVault, which combines a shared VaultFile, an owner id and a 32-byte key: each edit
 * is sealed into a row, written to the file, and applied to the in-memory model only after the
 * write succeeds. The tests check that invalid drafts and failed writes leave data, file and model
 * as they were, and that a locked vault refuses edits. They also check that append_local_events
 * takes a batch whole or not at all, and that rebuild_from_rows replays rows with a seq by seq and
 * the rest by local_order, counting rows that fail to open.
 */
#include "core/vault/open_vault.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/random.hpp"
#include "core/crypto/sealed_blob.hpp"
#include "support/file_bytes.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace vestrel {
namespace {

using test_support::read_file_text;
using test_support::TempDir;
using test_support::write_file_text;

Key32 random_key() {
  Key32 key;
  fill_random(key.span());
  return key;
}

// A draft that passes validation: six digits, a 30-second period, SHA-1 and a six-byte secret;
// tests change single fields to break it.
AccountDraft draft(std::string issuer = "Example") {
  return AccountDraft{std::move(issuer), "me@example.com", SecretBytes{'s', 'e', 'c', 'r', 'e', 't'}, {"example.com"},
                      6, 30, OtpAlgorithm::Sha1};
}

class OpenVaultTest : public ::testing::Test {
 protected:
  // A failed load is recorded as a test failure and gives a null pointer.
  std::shared_ptr<VaultFile> load_file() {
    auto file = VaultFile::load(dir_.path());
    EXPECT_TRUE(file);
    return file ? *file : nullptr;
  }
  // Every vault here uses the fixture's owner and key, so a second OpenVault over the same rows
  // can open what the first sealed.
  OpenVault open(std::shared_ptr<VaultFile> file) { return OpenVault(std::move(file), owner_, key_); }
  // A vault whose file cannot be written: its path lies under a regular file.
  OpenVault unwritable(Data data = {}) {
    write_file_text(dir_ / "plain-file", "");
    return open(std::make_shared<VaultFile>(dir_ / "plain-file" / "vault.json", std::move(data)));
  }
  // Returns a Data value taken while holding the file's lock, so tests compare snapshots.
  Data data_of(OpenVault& vault) { return vault.vault_file->lock().data(); }

  TempDir dir_;
  Uuid owner_ = new_uuid_v4();
  Key32 key_ = random_key();
};

TEST_F(OpenVaultTest, AddAccountStoresBeforeTheModelShowsIt) {
  OpenVault vault = open(load_file());
  const auto id = vault.add_account(draft());
  ASSERT_TRUE(id);
  const Account& account = vault.model.accounts.at(*id);
  EXPECT_EQ(account.issuer, "Example");
  EXPECT_EQ(account.secret, (SecretBytes{'s', 'e', 'c', 'r', 'e', 't'}));
  EXPECT_FALSE(account.favorite);
  EXPECT_EQ(id->bytes[6] >> 4, 4) << "account ids are version 4";

  // After one add, the data holds a client id and one row by that client, with no seq, local_order
  // 1, and file text equal to to_json.
  const Data data = data_of(vault);
  ASSERT_TRUE(data.client_id);
  ASSERT_EQ(data.events.size(), 1u);
  EXPECT_EQ(data.events[0].client_id, *data.client_id);
  EXPECT_EQ(data.events[0].seq, std::nullopt);
  EXPECT_EQ(data.events[0].local_order, 1);
  EXPECT_EQ(data.events[0].event_id.bytes[6] >> 4, 7) << "event ids are version 7";
  EXPECT_EQ(read_file_text(dir_ / "vault.json"), data.to_json());

  // Another start: the file alone gives the same model.
  OpenVault reopened = open(load_file());
  // Replaying the stored rows on a second OpenVault must give a model equal to the one built by
  // the add, with no row failing.
  reopened.rebuild_from_rows();
  EXPECT_EQ(reopened.model, vault.model);
  EXPECT_EQ(reopened.failed_rows, 0u);
}

TEST_F(OpenVaultTest, InvalidDraftsStoreNothing) {
  OpenVault vault = open(load_file());
  // Each draft breaks one rule: seven digits, a 15-second period, an empty secret, or a
  // 257-character issuer.
  AccountDraft digits = draft(), period = draft(), secret = draft(), issuer = draft(std::string(257, 'i'));
  digits.digits = 7;
  period.period = 15;
  secret.secret.clear();
  for (const AccountDraft* bad : {&digits, &period, &secret, &issuer}) {
    EXPECT_EQ(vault.add_account(*bad).error(), SaveError::InvalidFields);
  }
  // Nothing is stored: the data stays default, no file is created and the model is empty.
  EXPECT_EQ(data_of(vault), Data{});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "vault.json"));
  EXPECT_TRUE(vault.model.accounts.empty());
}

TEST_F(OpenVaultTest, LocalOrderContinuesAfterTheLargestStored) {
  OpenVault fresh = open(load_file());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fresh.add_account(draft()));
  const Data first = data_of(fresh);
  ASSERT_EQ(first.events.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(first.events[i].local_order, i + 1);

  Data stored;
  // Stored local_order values are 3, 1, 5, 2, 4, and the odd ones also get a seq of the same
  // value. The next add gets 6, one past the largest local_order, whether or not that row has a
  // seq.
  for (std::int64_t order : {3, 1, 5, 2, 4}) {
    stored.events.push_back(Row{new_uuid_v7(), new_uuid_v4(), {}, order % 2 ? std::optional<std::int64_t>(order) : std::nullopt, order});
  }
  OpenVault vault = open(std::make_shared<VaultFile>(std::nullopt, stored));
  ASSERT_TRUE(vault.add_account(draft()));
  EXPECT_EQ(data_of(vault).events.back().local_order, 6);
}

TEST_F(OpenVaultTest, AFailedWriteChangesNothing) {
  // Writing under a regular file fails, so add_account reports SaveFailed.
  OpenVault vault = unwritable();
  EXPECT_EQ(vault.add_account(draft()).error(), SaveError::SaveFailed);
  EXPECT_EQ(data_of(vault), Data{}) << "not even the new client id";
  EXPECT_TRUE(vault.model.accounts.empty());

  // With a client id in place the row write itself fails.
  Data with_client;
  with_client.client_id = new_uuid_v4();
  // The data already has a client id, so only the row itself needs writing, and afterwards the
  // data equals what it started with.
  OpenVault known = unwritable(with_client);
  EXPECT_EQ(known.add_account(draft()).error(), SaveError::SaveFailed);
  EXPECT_EQ(data_of(known), with_client);
  EXPECT_TRUE(known.model.accounts.empty());
}

TEST_F(OpenVaultTest, AFailedWriteOfAnExistingFileChangesNothing) {
  OpenVault vault = open(load_file());
  const auto id = vault.add_account(draft());
  ASSERT_TRUE(id);
  const Data before = data_of(vault);
  const VaultModel model_before = vault.model;
  const auto file_before = read_file_text(dir_ / "vault.json");
  std::filesystem::create_directories(dir_ / "vault.tmp");  // the write now fails at its first step
  // Both a favourite change and an add fail with SaveFailed, and data, model and file bytes all
  // stay as they were.
  EXPECT_EQ(vault.set_favorite(*id, true).error(), SaveError::SaveFailed);
  EXPECT_EQ(vault.add_account(draft()).error(), SaveError::SaveFailed);
  EXPECT_EQ(data_of(vault), before);
  EXPECT_EQ(vault.model, model_before);
  EXPECT_EQ(read_file_text(dir_ / "vault.json"), file_before);

  // The device fills up in the middle of the write.
  std::filesystem::remove(dir_ / "vault.tmp");
  {
    // Files may grow to at most 16 bytes past the current vault file; the file with another
    // account is larger, so the write fails part way.
    test_support::FileSizeLimit limit(file_before->size() + 16);
    EXPECT_EQ(vault.add_account(draft()).error(), SaveError::SaveFailed);
  }
  // The partly written attempt leaves no trace in data, model or file once the limit is gone.
  EXPECT_EQ(data_of(vault), before);
  EXPECT_EQ(vault.model, model_before);
  EXPECT_EQ(read_file_text(dir_ / "vault.json"), file_before);
  EXPECT_TRUE(vault.add_account(draft())) << "with room again the change goes through";
}

TEST_F(OpenVaultTest, SetFavorite) {
  OpenVault vault = open(load_file());
  const auto id = vault.add_account(draft());
  ASSERT_TRUE(id);
  EXPECT_EQ(vault.set_favorite(new_uuid_v4(), true).error(), SaveError::NotFound);
  ASSERT_TRUE(vault.set_favorite(*id, true));
  EXPECT_TRUE(vault.model.accounts.at(*id).favorite);
  ASSERT_TRUE(vault.set_favorite(*id, true));
  // One add and two favourite events, the second setting the value it already had.
  EXPECT_EQ(data_of(vault).events.size(), 3u) << "the same value still makes an event";

  vault.lock();
  EXPECT_EQ(vault.set_favorite(*id, false).error(), SaveError::VaultLocked);
}

TEST_F(OpenVaultTest, LockedVault) {
  OpenVault vault = open(load_file());
  ASSERT_TRUE(vault.add_account(draft()));
  vault.lock();
  // Locking drops the key and empties the model; sealing and adding then fail with VaultLocked,
  // and rebuild_from_rows neither opens nor counts any row.
  EXPECT_FALSE(vault.vault_key);
  EXPECT_TRUE(vault.model.accounts.empty());
  EXPECT_EQ(vault.seal_event(AccountEvent{AccountEvent::Deleted{new_uuid_v4()}}).error(), SaveError::VaultLocked);
  EXPECT_EQ(vault.add_account(draft()).error(), SaveError::VaultLocked);
  vault.rebuild_from_rows();
  EXPECT_TRUE(vault.model.accounts.empty());
  EXPECT_EQ(vault.failed_rows, 0u);
}

TEST_F(OpenVaultTest, TooLargeKeepsTheNewClientId) {
  OpenVault vault = open(load_file());
  AccountDraft huge = draft();
  // A 50,000-byte secret is refused with TooLarge.
  huge.secret.assign(50'000, 0x5A);
  EXPECT_EQ(vault.add_account(huge).error(), SaveError::TooLarge);
  const Data data = data_of(vault);
  // The client id made for this first add stays and is written to the file, though no event is.
  EXPECT_TRUE(data.client_id);
  EXPECT_TRUE(data.events.empty());
  EXPECT_EQ(read_file_text(dir_ / "vault.json"), data.to_json());
}

TEST_F(OpenVaultTest, AppendRefusesAStoredEventIdAsAWhole) {
  OpenVault vault = open(load_file());
  EXPECT_TRUE(vault.append_local_events({}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "vault.json")) << "an empty list writes nothing";

  // Sealing only builds the rows; they reach the data through append_local_events.
  auto first = vault.seal_event(AccountEvent::added_from_draft(new_uuid_v4(), draft("one")));
  auto second = vault.seal_event(AccountEvent::added_from_draft(new_uuid_v4(), draft("two")));
  ASSERT_TRUE(first && second);
  const Data before = data_of(vault);
  const std::vector<SealedEvent> same_twice = {*second, *second};
  // A batch naming the same event id twice is refused whole.
  EXPECT_EQ(vault.append_local_events(same_twice).error(), SaveError::SaveFailed);
  ASSERT_TRUE(vault.append_local_events(std::span(&*first, 1)));
  const Data after_first = data_of(vault);
  const std::vector<SealedEvent> again = {*second, *first};
  // first is already stored, so the batch of second and first is refused whole: second is not
  // stored either, and the model keeps one account.
  EXPECT_EQ(vault.append_local_events(again).error(), SaveError::SaveFailed);
  EXPECT_EQ(data_of(vault), after_first);
  EXPECT_EQ(vault.model.accounts.size(), 1u);
  EXPECT_NE(before, after_first);
}

TEST_F(OpenVaultTest, ABatchIsStoredInOneWrite) {
  OpenVault vault = open(load_file());
  std::vector<SealedEvent> batch;
  for (const char* issuer : {"a", "b", "c"}) {
    auto sealed = vault.seal_event(AccountEvent::added_from_draft(new_uuid_v4(), draft(issuer)));
    ASSERT_TRUE(sealed);
    batch.push_back(std::move(*sealed));
  }
  // One call stores all three rows in batch order, with local_order 1 to 3, and the model gets all
  // three accounts.
  ASSERT_TRUE(vault.append_local_events(batch));
  const Data data = data_of(vault);
  ASSERT_EQ(data.events.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(data.events[i].event_id, batch[i].event_id);
    EXPECT_EQ(data.events[i].local_order, static_cast<std::int64_t>(i + 1));
  }
  EXPECT_EQ(vault.model.accounts.size(), 3u);
}

// Rows that other devices pushed (with seq) replay before local pending ones, in seq order.
TEST_F(OpenVaultTest, RebuildReplaysSyncedRowsBySeqThenPendingRows) {
  OpenVault vault = open(std::make_shared<VaultFile>());
  const Uuid account = new_uuid_v4();
  const auto seal = [&](AccountEvent event) {
    auto sealed = vault.seal_event(event);
    EXPECT_TRUE(sealed);
    return *sealed;
  };
  const SealedEvent add = seal(AccountEvent::added_from_draft(account, draft("original")));
  const SealedEvent favorite_on = seal(AccountEvent{AccountEvent::Favorited{account, true}});
  const SealedEvent favorite_off = seal(AccountEvent{AccountEvent::Favorited{account, false}});
  const SealedEvent rename_early = seal(AccountEvent{AccountEvent::Renamed{account, "pending early", "", {}}});
  const SealedEvent rename_late = seal(AccountEvent{AccountEvent::Renamed{account, "pending late", "", {}}});
  // Rows with a seq get local_order 0 here, so their place comes from seq alone.
  const auto row = [](const SealedEvent& e, std::optional<std::int64_t> seq, std::int64_t order) {
    return Row{e.event_id, e.client_id, e.blob, seq, order};
  };
  // In file order every step would land differently: renames before the add are lost for good,
  // and the favourite would end on.
  Data data;
  // Replay: seq 3 adds, seq 7 sets the favourite on, seq 12 sets it off; then the pending rows by
  // local_order, 2 renaming to pending early and 9 to pending late. The account ends named pending
  // late and not a favourite.
  data.events = {row(rename_late, std::nullopt, 9), row(favorite_off, 12, 0), row(rename_early, std::nullopt, 2),
                 row(favorite_on, 7, 0), row(add, 3, 0)};
  OpenVault rebuilt = open(std::make_shared<VaultFile>(std::nullopt, data));
  rebuilt.rebuild_from_rows();
  ASSERT_EQ(rebuilt.model.accounts.size(), 1u);
  EXPECT_EQ(rebuilt.model.accounts.at(account).issuer, "pending late");
  EXPECT_FALSE(rebuilt.model.accounts.at(account).favorite);
  EXPECT_EQ(rebuilt.failed_rows, 0u);
}

TEST_F(OpenVaultTest, RebuildCountsRowsThatDoNotOpenAndKeepsTheRest) {
  OpenVault vault = open(load_file());
  for (const char* issuer : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(vault.add_account(draft(issuer)));
  Data data = data_of(vault);

  data.events[0].blob[data.events[0].blob.size() / 2] ^= 0x01;  // altered ciphertext or JSON
  std::swap(data.events[1].blob, data.events[2].blob);          // blobs moved to other event ids
  data.events[3].client_id = new_uuid_v4();                      // the row names another author
  OpenVault damaged = open(std::make_shared<VaultFile>(std::nullopt, data));
  damaged.rebuild_from_rows();
  // Four of five rows fail: the flipped bit, the two rows whose blobs were swapped, and the row
  // with another client id. Each row's blob is checked against its own event id and client id, and
  // only e is left.
  EXPECT_EQ(damaged.failed_rows, 4u);
  ASSERT_EQ(damaged.model.accounts.size(), 1u);
  EXPECT_EQ(damaged.model.accounts.begin()->second.issuer, "e");

  // Another user's key, or the same key for another owner, opens nothing.
  OpenVault other_key(std::make_shared<VaultFile>(std::nullopt, data_of(vault)), owner_, random_key());
  other_key.rebuild_from_rows();
  EXPECT_EQ(other_key.failed_rows, 5u);
  OpenVault other_owner(std::make_shared<VaultFile>(std::nullopt, data_of(vault)), new_uuid_v4(), key_);
  other_owner.rebuild_from_rows();
  EXPECT_EQ(other_owner.failed_rows, 5u);
  EXPECT_TRUE(other_owner.model.accounts.empty());
  EXPECT_EQ(data_of(other_owner), data_of(vault)) << "failed rows stay in the file";
}

// A log large enough to be opened on several threads replays as one thread applying its events
// in order would: adds, renames of earlier accounts, deletions, and rows that do not open.
TEST_F(OpenVaultTest, ALargeLogReplaysInOrder) {
  OpenVault vault = open(std::make_shared<VaultFile>());
  // There are 1,500 events by seq, an add by default. Every third renames the account halfway
  // along the adds so far; every seventh deletes the one a third along, and the deletion wins when
  // both apply, as at seq 21. At seq 3, for example, the adds of seq 1 and 2 exist, so accounts[1]
  // is renamed.
  constexpr std::int64_t kRows = 1'500;
  std::vector<Uuid> accounts;
  std::vector<std::pair<std::int64_t, SealedEvent>> sealed;  // by seq
  for (std::int64_t seq = 1; seq <= kRows; ++seq) {
    AccountEvent event = AccountEvent::added_from_draft(new_uuid_v4(), draft("add " + std::to_string(seq)));
    if (seq % 3 == 0) event = AccountEvent{AccountEvent::Renamed{accounts[accounts.size() / 2], "renamed " + std::to_string(seq), "", {}}};
    if (seq % 7 == 0) event = AccountEvent{AccountEvent::Deleted{accounts[accounts.size() / 3]}};
    // Only adds extend the list, so renames and deletions name accounts added earlier.
    if (const auto* added = std::get_if<AccountEvent::Added>(&event.change)) accounts.push_back(added->account_id);
    auto one = vault.seal_event(event);
    ASSERT_TRUE(one);
    sealed.emplace_back(seq, std::move(*one));
  }
  Data data;
  VaultModel expected;
  std::size_t damaged = 0;
  for (auto& [seq, one] : sealed) {
    Row row{one.event_id, one.client_id, one.blob, seq, 0};
    // Every 97th row gets a flipped bit and is left out of expected: 15 rows, seq 97 to 1455.
    if (seq % 97 == 0) {
      row.blob[row.blob.size() / 2] ^= 0x01;
      ++damaged;
    } else {
      expected.apply_event(one.event);
    }
    data.events.push_back(std::move(row));
  }
  std::reverse(data.events.begin(), data.events.end());  // file order is not replay order
  OpenVault rebuilt = open(std::make_shared<VaultFile>(std::nullopt, data));
  rebuilt.rebuild_from_rows();
  EXPECT_EQ(rebuilt.failed_rows, damaged);
  EXPECT_EQ(rebuilt.model, expected);
}

TEST_F(OpenVaultTest, PendingRowsInLocalOrder) {
  std::vector<Row> rows;
  // Each row carries a one-byte blob used as a tag to read back the order.
  const auto add = [&](std::optional<std::int64_t> seq, std::int64_t order, std::uint8_t tag) {
    rows.push_back(Row{new_uuid_v7(), new_uuid_v4(), {tag}, seq, order});
  };
  add(std::nullopt, 3, 'a');
  add(1, 1, 'b');
  add(std::nullopt, 2, 'c');
  add(std::nullopt, 3, 'd');
  add(std::nullopt, 1, 'e');
  std::string tags;
  // b has a seq and is left out; the rest sort by local_order: e (1), c (2), then a and d at 3,
  // which keep their input order.
  for (const PushRow& row : pending_unsynced_sorted(rows)) tags += static_cast<char>(row.blob[0]);
  EXPECT_EQ(tags, "ecad");
}

}  // namespace
}  // namespace vestrel
