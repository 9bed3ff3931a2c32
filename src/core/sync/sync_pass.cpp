/*
 * Runs one sync pass against a remote backend. pull_all reads pages of events numbered after the
 * local head_seq and merges each page into the vault file. push_pending then sends the locally
 * pending rows in chunks, each claiming the numbers right after the head read just before it. A
 * conflict reply ends the push so that run_sync_pass pulls again, until kMaxSyncCycles cycles have
 * conflicted. The vault file lock is taken only inside read_head, commit_change and the pending
 * snapshot, never across a co_await, so every step reads the head fresh.
 */
#include "core/sync/sync_pass.hpp"

#include "base/checked_math.hpp"
#include "core/sync/sync_merge.hpp"

namespace vestrel {
namespace {

std::int64_t read_head(VaultFile& file) { return file.lock().data().head_seq; }

// Applies `change` (which only gives rows their seq, moves head_seq and appends rows) to the
// held Data and saves it; nothing changes on any failure. The log is edited in place, not
// copied: a page at a time over a first sync, copies would cost more than the pages.
template <class Change>
auto commit_change(VaultFile& file, Change change) -> decltype(change(std::declval<Data&>())) {
  auto lock = file.lock();
  // The result is parked in an optional so it outlives the callback; the callback hands
  // commit_seq_edit only whether `change` produced a value.
  std::optional<decltype(change(std::declval<Data&>()))> result;
  const auto outcome = lock.commit_seq_edit([&](Data& data) {
    result.emplace(change(data));
    return result->has_value();
  });
  if (outcome == VaultFile::Lock::EditOutcome::SaveFailed) {
    return std::unexpected(SyncError::store(SaveError::SaveFailed));
  }
  // Any outcome other than a failed save returns exactly what `change` returned, its own error
  // included.
  return std::move(*result);
}

enum class PushEnd { Done, Conflict };

[[nodiscard]] boost::asio::awaitable<std::expected<bool, SyncError>> pull_all(SyncBackend& backend, VaultFile& file) {
  bool changed = false;
  for (;;) {
    const std::int64_t after_seq = read_head(file);
    auto page = co_await backend.pull_events(after_seq);
    if (!page) co_return std::unexpected(page.error());
    // A page that does not continue right after after_seq is rejected as a sequence gap before
    // anything of it is merged.
    if (!page_follows(after_seq, *page)) co_return std::unexpected(SyncError::sequence_gap());
    if (page->empty()) co_return changed;
    auto merged = commit_change(file, [&](Data& data) { return merge_pulled_page(data, *page); });
    if (!merged) co_return std::unexpected(merged.error());
    changed = changed || *merged;
    // A short page is the last one; a full page may have more behind it. With a page size of 100,
    // a page of 100 rows loops to read the advanced head and ask again, while a page of 40 ends
    // the pull.
    if (static_cast<std::int64_t>(page->size()) < kSyncPageSize) co_return changed;
  }
}

[[nodiscard]] boost::asio::awaitable<std::expected<PushEnd, SyncError>> push_pending(SyncBackend& backend, VaultFile& file) {
  // The pending rows are snapshotted once under a short lock; the chunks below are cut from this
  // copy, not from the live log.
  const std::vector<PushRow> pending = pending_unsynced_sorted(file.lock().data().events);
  for (std::size_t start = 0; start < pending.size(); start += kSyncPageSize) {
    // With 250 pending rows and a page size of 100, the chunks are [0,100), [100,200) and
    // [200,250).
    const std::size_t end = std::min(pending.size(), start + static_cast<std::size_t>(kSyncPageSize));
    std::vector<PushRow> chunk(pending.begin() + static_cast<std::ptrdiff_t>(start),
                               pending.begin() + static_cast<std::ptrdiff_t>(end));
    // The head is re-read for each chunk, because confirming the previous chunk moved it.
    const std::int64_t expected_head = read_head(file);
    auto reply = co_await backend.push_events(expected_head, chunk);
    if (!reply) co_return std::unexpected(reply.error());
    // A conflict is a value, not an error, so the caller pulls and retries; chunks confirmed
    // earlier in this loop stay confirmed.
    if (reply->conflict) co_return PushEnd::Conflict;
    const auto expected_reply_head = checked_add(expected_head, static_cast<std::int64_t>(chunk.size()));
    // The server must answer with the expected head plus the chunk size, for example 40 + 3 = 43;
    // an overflow or any other head counts as a sequence gap.
    if (!expected_reply_head || reply->head != *expected_reply_head) co_return std::unexpected(SyncError::sequence_gap());
    auto confirmed =
        commit_change(file, [&](Data& data) { return confirm_pushed_chunk(data, expected_head, chunk); });
    if (!confirmed) co_return std::unexpected(confirmed.error());
  }
  co_return PushEnd::Done;
}

}  // namespace

boost::asio::awaitable<std::expected<SyncOutcome, SyncError>> run_sync_pass(std::shared_ptr<SyncBackend> backend,
                                                                             std::shared_ptr<VaultFile> vault_file) {
  SyncOutcome outcome;
  for (int cycle = 1; cycle <= kMaxSyncCycles; ++cycle) {
    auto pulled = co_await pull_all(*backend, *vault_file);
    if (!pulled) co_return std::unexpected(pulled.error());
    outcome.changed = outcome.changed || *pulled;
    auto pushed = co_await push_pending(*backend, *vault_file);
    if (!pushed) co_return std::unexpected(pushed.error());
    if (*pushed == PushEnd::Done) co_return outcome;
  }
  // Reached only when every one of the kMaxSyncCycles cycles ended in a conflict.
  co_return std::unexpected(SyncError::too_many_conflicts());
}

}  // namespace vestrel
