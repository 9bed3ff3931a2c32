// Two devices of one account syncing through the stand-in backend: concurrent changes converge to
// one model with nothing lost, a lost push reply heals, and another device's push reaches the
// realtime channel as a request to sync.
#include <gtest/gtest.h>

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>

#include "base/random.hpp"
#include "core/sync/sync_pass.hpp"
#include "core/vault/open_vault.hpp"
#include "net/realtime/realtime_backend_of.hpp"
#include "net/realtime/realtime_channel.hpp"
#include "net/support/backend_fixture.hpp"
#include "support/run_until.hpp"
#include "support/temp_dir.hpp"

namespace vestrel::test_support {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPush = "POST /rest/v1/rpc/push_events";
constexpr const char* kPull = "POST /rest/v1/rpc/pull_events";

// One device: its own client, and a vault kept in its own folder.
struct Device {
  std::shared_ptr<SupabaseClient> client;
  std::unique_ptr<OpenVault> vault;
};

// Accounts that differ only by issuer and seed; the seed fills all ten secret bytes.
AccountDraft draft(std::string issuer, std::uint8_t seed) {
  return AccountDraft{std::move(issuer), "ana@example.com", SecretBytes(10, seed), {}, 6, 30, OtpAlgorithm::Sha1};
}

class DevicesConverge : public BackendFixture {
 protected:
  // Both devices belong to one account: a signs in, b gets a second client seeded with a's
  // session, and both open their vaults with the same random vault key, so either can read events
  // the other sealed.
  void SetUp() override {
    BackendFixture::SetUp();
    user = sign_in("ana@example.com");
    fill_random(vault_key.span());
    a = make_device("a", client);
    b = make_device("b", make_client(backend->base_url(), client->current_session()));
  }

  // Each device gets its own subfolder of the temporary folder, so the two vault files share
  // nothing locally.
  Device make_device(const std::string& name, std::shared_ptr<SupabaseClient> device_client) {
    const auto folder = folder_.path() / name;
    std::filesystem::create_directories(folder);
    auto file = VaultFile::load(folder).value();
    return Device{std::move(device_client), std::make_unique<OpenVault>(file, user.user_id, vault_key)};
  }

  // The model is rebuilt from the stored rows only after a pass succeeds, so a failed pass leaves
  // the in-memory model as it was.
  std::expected<SyncOutcome, SyncError> sync(Device& device) {
    auto outcome = run(run_sync_pass(device.client, device.vault->vault_file));
    if (outcome) device.vault->rebuild_from_rows();
    return outcome;
  }

  // Seals a rename as one event and appends it as a local row that the next sync pushes.
  void rename(Device& device, const Uuid& id, std::string issuer) {
    auto sealed = device.vault->seal_event(AccountEvent{AccountRenamed{id, std::move(issuer), "renamed", {"x.com"}}});
    ASSERT_TRUE(sealed.has_value());
    ASSERT_TRUE(device.vault->append_local_events(std::span(&*sealed, 1)).has_value());
  }

  // Same as `rename`, but with a deletion event.
  void remove(Device& device, const Uuid& id) {
    auto sealed = device.vault->seal_event(AccountEvent{AccountDeleted{id}});
    ASSERT_TRUE(sealed.has_value());
    ASSERT_TRUE(device.vault->append_local_events(std::span(&*sealed, 1)).has_value());
  }

  TempDir folder_;
  SignedInUser user;
  Key32 vault_key;
  Device a, b;
};

// Interleaved edits on both devices end in identical models, with no event lost and none applied
// twice.
TEST_F(DevicesConverge, ConcurrentChangesEndInOneModel) {
  const Uuid shared = a.vault->add_account(draft("Compartilhada", 1)).value();
  ASSERT_TRUE(sync(a).has_value());
  ASSERT_TRUE(sync(b).has_value());
  ASSERT_TRUE(b.vault->model.accounts.contains(shared));

  // Both devices change things without syncing in between.
  rename(a, shared, "Renomeada em A");
  // Before the next sync, A holds two pending events: its rename and this add.
  const Uuid only_a = a.vault->add_account(draft("Só em A", 2)).value();
  // B holds four pending events from here on: favorite, rename, and two adds.
  ASSERT_TRUE(b.vault->set_favorite(shared, true).has_value());
  rename(b, shared, "Renomeada em B");
  const Uuid only_b = b.vault->add_account(draft("Só em B", 3)).value();
  const Uuid doomed = b.vault->add_account(draft("Apagada", 4)).value();

  ASSERT_TRUE(sync(a).has_value());
  ASSERT_TRUE(sync(b).has_value());  // conflicts with nothing: pulls A's events, then pushes
  ASSERT_TRUE(sync(a).has_value());
  // A deletes `doomed` while B renames it, and neither has seen the other's change.
  remove(a, doomed);
  rename(b, doomed, "Renomeada depois");
  // B pushes its rename first; A's next pass pulls it and only then pushes the delete, so the
  // delete is the last event and `doomed` is gone.
  ASSERT_TRUE(sync(b).has_value());
  ASSERT_TRUE(sync(a).has_value());
  ASSERT_TRUE(sync(b).has_value());

  EXPECT_EQ(a.vault->model, b.vault->model);
  const auto& accounts = a.vault->model.accounts;
  EXPECT_TRUE(accounts.contains(only_a));
  EXPECT_TRUE(accounts.contains(only_b));
  EXPECT_FALSE(accounts.contains(doomed));
  ASSERT_TRUE(accounts.contains(shared));
  // The favorite set on B survives both renames of the same account.
  EXPECT_TRUE(accounts.at(shared).favorite);
  EXPECT_EQ(a.vault->failed_rows + b.vault->failed_rows, 0u);
  // Nine events, one per change: the first add, A's two, B's four, then the delete and the late
  // rename.
  EXPECT_EQ(backend->events().head(user.user_id.to_string()), 9);
  EXPECT_EQ(a.vault->vault_file->lock().data().head_seq, 9);
}

TEST_F(DevicesConverge, PushReplyLostAfterCommitHealsWithoutPushingTwice) {
  a.vault->add_account(draft("Uma", 1)).value();
  a.vault->add_account(draft("Outra", 2)).value();
  // The backend commits the push but its reply never arrives, once; the client sees a lost
  // connection.
  backend->faults().set(kPush, Fault::dropped(Fault::Drop::AfterCommit).once());
  const auto lost = sync(a);
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().kind, SyncError::Kind::Offline);
  // Both events are on the backend even though the pass failed.
  EXPECT_EQ(backend->events().head(user.user_id.to_string()), 2);

  // The next pass finds its own events already on the backend and pushes nothing; `changed` is
  // false because the model gains nothing new.
  const auto healed = sync(a);
  ASSERT_TRUE(healed.has_value());
  EXPECT_FALSE(healed->changed);
  EXPECT_EQ(backend->requests().count(kPush), 1u);
  // Every local row has been given a backend sequence number, so none of them is pending any more.
  for (const auto& row : a.vault->vault_file->lock().data().events) EXPECT_TRUE(row.seq.has_value());
}

// 1200 pending rows are pushed as three requests of at most 500 each.
TEST_F(DevicesConverge, PendingRowsGoOutInChunksOf500) {
  std::vector<SealedEvent> batch;
  // Seeds wrap at 256 through the cast, but each account gets a fresh id, so all 1200 stay
  // distinct.
  for (int i = 0; i < 1200; ++i) {
    const Uuid id = new_uuid_v4();
    batch.push_back(a.vault->seal_event(AccountEvent::added_from_draft(id, draft("Lote", static_cast<std::uint8_t>(i)))).value());
  }
  ASSERT_TRUE(a.vault->append_local_events(batch).has_value());
  ASSERT_TRUE(sync(a).has_value());
  std::vector<std::int64_t> heads;
  std::vector<std::size_t> sizes;
  for (const auto& request : backend->requests().on(kPush)) {
    const auto body = nlohmann::json::parse(request.body);
    heads.push_back(body["expected_head"].get<std::int64_t>());
    sizes.push_back(body["events"].size());
  }
  // Each chunk's expected head is the head left by the chunk before it: 0, then 0 + 500, then 500
  // + 500.
  EXPECT_EQ(heads, (std::vector<std::int64_t>{0, 500, 1000}));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));

  const auto pulled = sync(b);
  ASSERT_TRUE(pulled.has_value());
  EXPECT_TRUE(pulled->changed);
  EXPECT_EQ(b.vault->model.accounts.size(), 1200u);
  // A makes one pull before it pushes.
  EXPECT_EQ(backend->requests().count(kPull), 1u + 3u);  // A's one pull; B's pages of 500, 500, 200
}

// A push made by B reaches A's realtime channel as exactly one more sync request.
TEST_F(DevicesConverge, AnotherDevicesPushAsksTheRealtimeChannelForOneSync) {
  int syncs = 0;
  boost::asio::cancellation_signal stop;
  RealtimeTimings timings;
  timings.heartbeat_interval = 10s;
  auto channel = run_realtime_channel(realtime_backend_of(a.client), [&] { ++syncs; }, user.user_id, timings);
  // The channel runs on the fixture's `io` and is bound to `stop`, so the test can cancel it
  // later.
  boost::asio::co_spawn(io, std::move(channel), boost::asio::bind_cancellation_slot(stop.slot(), boost::asio::detached));
  ASSERT_TRUE(test_support::run_until(io, [&] { return syncs == 1; }));  // the join

  b.vault->add_account(draft("Nova", 5)).value();
  // B's pass runs on a separate context that is polled inside the wait below, so both sides move
  // forward on this one thread.
  boost::asio::io_context other;
  std::optional<std::expected<SyncOutcome, SyncError>> pushed;
  boost::asio::co_spawn(other, [&]() -> boost::asio::awaitable<void> {
    pushed = co_await run_sync_pass(b.client, b.vault->vault_file);
  }, boost::asio::detached);
  ASSERT_TRUE(test_support::run_until(io, [&] {
    other.poll();
    return pushed.has_value() && syncs == 2;
  }));
  ASSERT_TRUE(pushed->has_value());
  // After a terminal cancel and a 50 ms drain, the count must still be 2: nothing asks for another
  // sync once the channel is stopped.
  stop.emit(boost::asio::cancellation_type::terminal);
  test_support::run_until(io, [] { return false; }, 50ms);
  EXPECT_EQ(syncs, 2);
}

}  // namespace
}  // namespace vestrel::test_support
