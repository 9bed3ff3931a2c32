/*
 * Drives run_sync_pass against the in-memory FakeLogServer and checks both what lands in each
 * VaultFile and what the server was asked. Each test runs a pass to completion on its own
 * io_context through run_pass, seeds local changes with add_pending, and compares devices by the
 * event-id-to-seq map from numbered. The fixture gives every test a fresh server and a unique temp
 * folder that is removed afterwards. The server's scripted replies and fault switches stand in for
 * a misbehaving or unreachable backend, and the checks confirm that a failed pass leaves the
 * stored data exactly as it was.
 */
#include "core/sync/sync_pass.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>

#include "core/sync/fake_log_server.hpp"
#include "core/sync/sync_merge.hpp"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using test_support::FakeLogServer;

// Runs one pass synchronously: the coroutine stores its result, and io.run() returns only once no
// work is left, so result is set by the time it is dereferenced.
std::expected<SyncOutcome, SyncError> run_pass(const std::shared_ptr<SyncBackend>& server,
                                               const std::shared_ptr<VaultFile>& file) {
  boost::asio::io_context io;
  std::optional<std::expected<SyncOutcome, SyncError>> result;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { result = co_await run_sync_pass(server, file); },
      boost::asio::detached);
  io.run();
  return std::move(*result);
}

// Appends `count` pending rows, as local changes do.
void add_pending(VaultFile& file, const Uuid& client, int count) {
  auto lock = file.lock();
  Data data = lock.data();
  // New rows continue after the highest local_order present, so with rows at 1 and 2, three more
  // get 3, 4 and 5; the blob is the id's own bytes, which gives each row a distinct payload.
  std::int64_t order = 0;
  for (const auto& row : data.events) order = std::max(order, row.local_order);
  for (int i = 0; i < count; ++i) {
    const Uuid id = new_uuid_v7();
    data.events.push_back(Row{id, client, std::vector<std::uint8_t>(id.bytes.begin(), id.bytes.end()), std::nullopt, ++order});
  }
  ASSERT_TRUE(lock.commit(std::move(data)).has_value());
}

std::size_t pending_count(VaultFile& file) {
  std::size_t n = 0;
  // A row without a seq has not yet been numbered by the server, which is what pending means in
  // these tests.
  for (const auto& row : file.lock().data().events) n += row.seq ? 0 : 1;
  return n;
}

// Event id -> seq of every stored row: what two converged devices must agree on.
std::map<Uuid, std::optional<std::int64_t>> numbered(VaultFile& file) {
  std::map<Uuid, std::optional<std::int64_t>> out;
  for (const auto& row : file.lock().data().events) out[row.event_id] = row.seq;
  return out;
}

class SyncPass : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps tests that run at the same time from sharing a folder.
    folder_ = fs::temp_directory_path() / ("vestrel-sync-" + new_uuid_v4().to_string());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Only builds the path; tests that let the vault save create the name subfolder first.
  std::shared_ptr<VaultFile> file_at(const std::string& name) {
    return std::make_shared<VaultFile>(folder_ / name / "vault.json");
  }

  fs::path folder_;
  std::shared_ptr<FakeLogServer> server_ = std::make_shared<FakeLogServer>();
  Uuid client_a_ = new_uuid_v4(), client_b_ = new_uuid_v4();
};

TEST_F(SyncPass, EmptyVaultAndServerWritesNothing) {
  fs::create_directories(folder_ / "a");
  auto file = file_at("a");
  const auto result = run_pass(server_, file);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->changed);
  // A single pull from 0 that returns nothing ends the pass; with nothing pending there is no
  // push, and the vault file is never created.
  EXPECT_EQ(server_->pull_requests, std::vector<std::int64_t>{0});
  EXPECT_TRUE(server_->push_requests.empty());
  EXPECT_FALSE(fs::exists(folder_ / "a" / "vault.json"));
}

TEST_F(SyncPass, TwoDevicesConverge) {
  fs::create_directories(folder_ / "a");
  fs::create_directories(folder_ / "b");
  auto a = file_at("a"), b = file_at("b");
  add_pending(*a, client_a_, 3);
  add_pending(*b, client_b_, 2);
  ASSERT_TRUE(run_pass(server_, a).has_value());
  // A has pushed seqs 1-3; B now pulls them, which is why changed is true, and pushes its two rows
  // as 4-5.
  const auto b_result = run_pass(server_, b);
  ASSERT_TRUE(b_result.has_value());
  EXPECT_TRUE(b_result->changed);
  add_pending(*a, client_a_, 1);
  // A pulls 4-5 and pushes its new row as seq 6, which B's last pass then pulls.
  const auto a_result = run_pass(server_, a);
  ASSERT_TRUE(a_result.has_value());
  EXPECT_TRUE(a_result->changed);
  ASSERT_TRUE(run_pass(server_, b).has_value());

  EXPECT_EQ(numbered(*a), numbered(*b));
  EXPECT_EQ(numbered(*a).size(), 6u);
  EXPECT_EQ(a->lock().data().head_seq, 6);
  EXPECT_EQ(b->lock().data().head_seq, 6);
  EXPECT_EQ(pending_count(*a) + pending_count(*b), 0u);
  // What is on disk is what is held.
  auto reloaded = VaultFile::load(folder_ / "b");
  ASSERT_TRUE(reloaded.has_value());
  EXPECT_EQ((*reloaded)->lock().data(), b->lock().data());
}

TEST_F(SyncPass, LostPushReplyHealsWithoutPushingTwice) {
  auto a = std::make_shared<VaultFile>();
  add_pending(*a, client_a_, 2);
  // The server appends both rows but reports offline, so A still holds them as pending.
  server_->drop_next_push_reply = true;
  const auto lost = run_pass(server_, a);
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().kind, SyncError::Kind::Offline);
  EXPECT_EQ(pending_count(*a), 2u);

  // The retry pulls A's own rows back as seqs 1-2, and these confirm the pending rows instead of
  // being pushed again; nothing new arrived, so changed stays false.
  const auto healed = run_pass(server_, a);
  ASSERT_TRUE(healed.has_value());
  EXPECT_FALSE(healed->changed);
  EXPECT_EQ(pending_count(*a), 0u);
  EXPECT_EQ(server_->push_requests.size(), 1u);
  EXPECT_EQ(server_->log.size(), 2u);
  EXPECT_EQ(a->lock().data().head_seq, 2);
}

TEST_F(SyncPass, PushesInChunksOf500AndPullsInPages) {
  auto a = std::make_shared<VaultFile>();
  add_pending(*a, client_a_, 1200);
  ASSERT_TRUE(run_pass(server_, a).has_value());
  // Each chunk's expected_head is the head the previous chunk left behind.
  const std::vector<std::pair<std::int64_t, std::size_t>> expected = {{0, 500}, {500, 500}, {1000, 200}};
  EXPECT_EQ(server_->push_requests, expected);
  EXPECT_EQ(a->lock().data().head_seq, 1200);

  auto b = std::make_shared<VaultFile>();
  const auto pulled = run_pass(server_, b);
  ASSERT_TRUE(pulled.has_value());
  EXPECT_TRUE(pulled->changed);
  EXPECT_EQ(numbered(*a), numbered(*b));
  // B's pass pulls from 0, 500 and 1000; the third page holds only 200 rows, and no further pull
  // follows.
  EXPECT_EQ(std::vector<std::int64_t>(server_->pull_requests.end() - 3, server_->pull_requests.end()),
            (std::vector<std::int64_t>{0, 500, 1000}));
}

TEST_F(SyncPass, ConflictStartsAnotherCycleAndFiveGiveUp) {
  auto a = std::make_shared<VaultFile>(), b = std::make_shared<VaultFile>();
  add_pending(*a, client_a_, 1);
  add_pending(*b, client_b_, 1);
  // B's push lands between A's pull and A's push.
  server_->before_push = [&] { ASSERT_TRUE(run_pass(server_, b).has_value()); };
  const auto result = run_pass(server_, a);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->changed);
  ASSERT_TRUE(run_pass(server_, b).has_value());
  EXPECT_EQ(numbered(*a), numbered(*b));
  EXPECT_EQ(a->lock().data().head_seq, 2);

  add_pending(*a, client_a_, 1);
  // Every push is answered with a conflict; after five of them the pass gives up and the row stays
  // pending.
  server_->forced_conflicts = 5;
  const auto gave_up = run_pass(server_, a);
  ASSERT_FALSE(gave_up.has_value());
  EXPECT_EQ(gave_up.error().kind, SyncError::Kind::TooManyConflicts);
  EXPECT_EQ(pending_count(*a), 1u);
}

TEST_F(SyncPass, RefusedRepliesStoreNothing) {
  auto a = std::make_shared<VaultFile>();
  add_pending(*a, client_a_, 1);
  // Every refused reply must leave the vault equal to this snapshot, pending row included.
  const Data before = a->lock().data();
  const std::string blob = "QUJD";  // "ABC"
  const auto row = [&](std::int64_t seq) {
    return Json::object({{"seq", seq}, {"event_id", new_uuid_v7().to_string()}, {"client_id", client_b_.to_string()}, {"blob", blob}});
  };
  struct Case {
    std::string name;
    std::optional<Json> pull;
    std::optional<Json> push;
    SyncError expected;
  };
  const Uuid pending_id = before.events[0].event_id;
  // Push cases script an empty pull so the pass reaches the push of its one pending row from head
  // 0; "head one short" answers head 0 where 1 is expected, and that is reported as a gap.
  const std::vector<Case> cases = {
      {"gap", Json::array({row(1), row(2), row(4)}), std::nullopt, SyncError::sequence_gap()},
      {"object page", Json::object(), std::nullopt, SyncError::text("linha de pull malformada")},
      {"row of three", Json::array({Json::array({1, pending_id.to_string(), client_b_.to_string()})}), std::nullopt,
       SyncError::text("linha de pull malformada")},
      {"bad blob", Json::array({Json::object({{"seq", 1}, {"event_id", new_uuid_v7().to_string()},
                                              {"client_id", client_b_.to_string()}, {"blob", "QUJ"}})}),
       std::nullopt, SyncError::text("blob malformado")},
      {"no head", Json::array(), Json::object({{"status", "ok"}}), SyncError::text("push sem head")},
      {"fraction head", Json::array(), Json::object({{"status", "ok"}, {"head", 1.0}}), SyncError::text("push sem head")},
      {"reply as an array", Json::array(), Json::array({1, "ok"}), SyncError::text("push sem head")},
      {"upper-case status", Json::array(), Json::object({{"status", "OK"}, {"head", 1}}),
       SyncError::text("status de push inesperado")},
      {"no status", Json::array(), Json::object({{"head", 1}}), SyncError::text("status de push inesperado")},
      {"head one short", Json::array(), Json::object({{"status", "ok"}, {"head", 0}}), SyncError::sequence_gap()},
  };
  for (const auto& c : cases) {
    // The queues are emptied each round so that a push reply left unused by a case failing at the
    // pull cannot feed the next case.
    server_->scripted_pull_replies = {};
    server_->scripted_push_replies = {};
    if (c.pull) server_->scripted_pull_replies.push_back(*c.pull);
    if (c.push) server_->scripted_push_replies.push_back(*c.push);
    const auto result = run_pass(server_, a);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    EXPECT_EQ(a->lock().data(), before) << c.name;
  }

  // A backend failure other than offline or expired is passed on as a text.
  server_->scripted_pull_replies.push_back(std::unexpected(SyncError::text("RateLimited")));
  EXPECT_EQ(run_pass(server_, a).error(), SyncError::text("RateLimited"));
}

TEST_F(SyncPass, MergeRefusesDisagreeingRows) {
  Data data;
  const Uuid stored = new_uuid_v7(), other = new_uuid_v7(), pending = new_uuid_v7();
  // Row fields run id, client, blob, seq, local_order: one row is stored at seq 1 and one is
  // pending with local_order 2.
  data.events.push_back(Row{stored, client_a_, {1}, 1, 1});
  data.events.push_back(Row{pending, client_a_, {2}, std::nullopt, 2});
  data.head_seq = 1;
  struct Case {
    std::string name;
    RemoteRow row;
    std::expected<bool, SyncError> expected;
  };
  const std::vector<Case> cases = {
      {"new id on a taken seq", {1, other, client_b_, {3}}, std::unexpected(SyncError::store(SaveError::InvalidFields))},
      {"known id with another seq", {2, stored, client_a_, {1}}, std::unexpected(SyncError::store(SaveError::InvalidFields))},
      {"pending id on a taken seq", {1, pending, client_a_, {2}}, std::unexpected(SyncError::store(SaveError::InvalidFields))},
      {"known id, same seq", {1, stored, client_a_, {1}}, false},
      {"pending id confirmed", {2, pending, client_a_, {2}}, false},
      {"new id", {2, other, client_b_, {3}}, true},
  };
  for (const auto& c : cases) {
    Data copy = data;
    // Each case merges into its own copy; the bool is true only when the page added a row the
    // vault did not already know.
    EXPECT_EQ(merge_pulled_page(copy, std::span(&c.row, 1)), c.expected) << c.name;
  }
  Data copy = data;
  const RemoteRow fresh{2, other, client_b_, {3}};
  ASSERT_TRUE(merge_pulled_page(copy, std::span(&fresh, 1)).has_value());
  // The new row takes seq 2 and the next local_order, 3, and head_seq follows it to 2.
  EXPECT_EQ(copy.events.back(), (Row{other, client_b_, {3}, 2, 3}));
  EXPECT_EQ(copy.head_seq, 2);

  // A chunk whose event is no longer pending cannot be confirmed.
  const PushRow gone{{1}, stored, client_a_};
  Data confirm = data;
  // The stored row already has seq 1, so it is not among the pending rows the pushed chunk must
  // match.
  EXPECT_EQ(confirm_pushed_chunk(confirm, 1, std::span(&gone, 1)).error(), SyncError::store(SaveError::NotFound));
}

TEST_F(SyncPass, FailedSaveKeepsDataAsItWas) {
  std::ofstream(folder_ / "plain-file") << "x";
  // The vault path lies under a regular file, so any save of it fails.
  auto file = std::make_shared<VaultFile>(folder_ / "plain-file" / "vault.json");
  const auto row = Json::array({Json::object({{"seq", 1}, {"event_id", new_uuid_v7().to_string()},
                                              {"client_id", client_b_.to_string()}, {"blob", "QUJD"}})});
  // One pulled row gives the pass something it must save.
  server_->scripted_pull_replies.push_back(row);
  const auto result = run_pass(server_, file);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), SyncError::store(SaveError::SaveFailed));
  // The merged row is not kept in memory once the save has failed.
  EXPECT_EQ(file->lock().data(), Data{});
}

}  // namespace
}  // namespace vestrel
