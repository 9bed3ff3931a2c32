#pragma once
// An in-memory event log that numbers each accepted event densely from 1, as the backend does,
// with switches for the faults a sync pass must survive.
#include <deque>
#include <functional>

#include "core/sync/sync_pass.hpp"

namespace vestrel::test_support {

class FakeLogServer : public SyncBackend {
 public:
  struct Stored {
    std::int64_t seq;
    PushRow row;
  };

  std::vector<Stored> log;
  std::vector<std::int64_t> pull_requests;                           // after_seq of each pull
  std::vector<std::pair<std::int64_t, std::size_t>> push_requests;  // expected_head and size
  int forced_conflicts = 0;          // answer "conflict" to this many pushes
  bool drop_next_push_reply = false;  // commit the push, then fail as if offline
  std::function<void()> before_push;  // runs before a push is judged (another device's turn)
  std::deque<std::expected<Json, SyncError>> scripted_pull_replies;  // raw replies, used first
  std::deque<std::expected<Json, SyncError>> scripted_push_replies;

  std::int64_t head() const { return static_cast<std::int64_t>(log.size()); }

  boost::asio::awaitable<std::expected<std::vector<RemoteRow>, SyncError>> pull_events(std::int64_t after_seq) override {
    pull_requests.push_back(after_seq);
    if (!scripted_pull_replies.empty()) {
      auto reply = std::move(scripted_pull_replies.front());
      scripted_pull_replies.pop_front();
      if (!reply) co_return std::unexpected(reply.error());
      co_return read_pull_reply(*reply);
    }
    std::vector<RemoteRow> page;
    for (const auto& stored : log) {
      if (stored.seq > after_seq && static_cast<std::int64_t>(page.size()) < kSyncPageSize) {
        page.push_back({stored.seq, stored.row.event_id, stored.row.client_id, stored.row.blob});
      }
    }
    co_return page;
  }

  boost::asio::awaitable<std::expected<PushReply, SyncError>> push_events(std::int64_t expected_head,
                                                                         std::vector<PushRow> rows) override {
    push_requests.emplace_back(expected_head, rows.size());
    if (before_push) std::exchange(before_push, nullptr)();
    if (!scripted_push_replies.empty()) {
      auto reply = std::move(scripted_push_replies.front());
      scripted_push_replies.pop_front();
      if (!reply) co_return std::unexpected(reply.error());
      co_return read_push_reply(*reply);
    }
    if (forced_conflicts > 0) {
      --forced_conflicts;
      co_return PushReply{head(), true};
    }
    if (expected_head != head()) co_return PushReply{head(), true};
    for (auto& row : rows) log.push_back({head() + 1, std::move(row)});
    if (std::exchange(drop_next_push_reply, false)) co_return std::unexpected(SyncError::offline());
    co_return PushReply{head(), false};
  }
};

}  // namespace vestrel::test_support
