#pragma once
// One sync pass: pull the events numbered after head_seq page by page and merge them, then push
// the pending rows in chunks that claim the numbers after the expected head. A "conflict" starts
// another cycle; the fifth conflicting cycle gives up.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "core/vault/sealed_event.hpp"
#include "core/store/vault_file.hpp"
#include "core/sync/remote_rows.hpp"
#include "core/sync/sync_error.hpp"

namespace vestrel {

inline constexpr int kMaxSyncCycles = 5;

// The two remote procedures the pass calls; the backend client implements them.
class SyncBackend {
 public:
  virtual ~SyncBackend() = default;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<std::vector<RemoteRow>, SyncError>> pull_events(std::int64_t after_seq) = 0;
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<PushReply, SyncError>> push_events(std::int64_t expected_head,
                                                                                 std::vector<PushRow> rows) = 0;
};

struct [[nodiscard]] SyncOutcome {
  bool changed = false;  // events new to this computer were merged
};

// The VaultFile mutex is taken only for short steps and never held across a remote call.
[[nodiscard]] boost::asio::awaitable<std::expected<SyncOutcome, SyncError>> run_sync_pass(std::shared_ptr<SyncBackend> backend,
                                                                             std::shared_ptr<VaultFile> vault_file);

}  // namespace vestrel
