/*
 * Applies sync results to Data in place. merge_pulled_page folds a page of server rows into the
 * log, confirm_pushed_chunk gives an accepted push chunk its seqs, and page_follows checks that a
 * page is contiguous. Both changing steps first index only the page's ids and seqs. They then
 * update that index as they assign seqs or append rows, so later entries of the same page see the
 * earlier ones. A seq clash or an overflow returns midway.
 */
#include "core/sync/sync_merge.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/checked_math.hpp"

namespace vestrel {
namespace {

// Where the given event ids and seqs sit among the stored rows (the first row holding each), and
// where the step puts them as it goes. Only the ids and seqs of one page or chunk are indexed,
// so a step costs one scan of the log rather than a table of all of it.
struct RowIndex {
  // emplace never overwrites, so a later duplicate does not replace the first position.
  std::unordered_map<Uuid, std::size_t, UuidHash> by_event;
  std::unordered_map<std::int64_t, std::size_t> by_seq;

  RowIndex(const Data& data, std::span<const Uuid> event_ids, std::span<const std::int64_t> seqs) {
    std::unordered_set<Uuid, UuidHash> wanted_events(event_ids.begin(), event_ids.end());
    std::unordered_set<std::int64_t> wanted_seqs(seqs.begin(), seqs.end());
    for (std::size_t i = 0; i < data.events.size(); ++i) {
      const Row& row = data.events[i];
      if (wanted_events.contains(row.event_id)) by_event.emplace(row.event_id, i);
      // Rows without a seq, which are unconfirmed local events, never enter by_seq.
      if (row.seq && wanted_seqs.contains(*row.seq)) by_seq.emplace(*row.seq, i);
    }
  }

  // True when a row other than `index` holds `seq`.
  bool seq_taken_by_other(std::int64_t seq, std::size_t index) const {
    const auto found = by_seq.find(seq);
    // A seq held by the same row does not count, so giving a row the seq it already has passes.
    return found != by_seq.end() && found->second != index;
  }
};

// An empty log gives 0, so the first appended row gets local_order 1.
std::int64_t largest_local_order(const Data& data) {
  std::int64_t largest = 0;
  for (const auto& row : data.events) largest = std::max(largest, row.local_order);
  return largest;
}

}  // namespace

// For example, after_seq 10 with seqs 11, 12, 13 gives true, while 11, 13 fails at 13. An empty
// page is true, and a step past INT64_MAX is false.
bool page_follows(std::int64_t after_seq, std::span<const RemoteRow> page) {
  std::int64_t expected = after_seq;
  for (const auto& row : page) {
    const auto next = checked_add(expected, 1);
    if (!next || row.seq != *next) return false;
    expected = *next;
  }
  return true;
}

std::expected<bool, SyncError> merge_pulled_page(Data& data, std::span<const RemoteRow> page) {
  std::vector<Uuid> event_ids;
  std::vector<std::int64_t> seqs;
  event_ids.reserve(page.size());
  seqs.reserve(page.size());
  for (const auto& remote : page) {
    event_ids.push_back(remote.event_id);
    seqs.push_back(remote.seq);
  }
  RowIndex index(data, event_ids, seqs);
  // This is computed from the index before the loop, so confirming a seq of our own event does not
  // count as a change.
  const bool changed = std::any_of(page.begin(), page.end(),
                                   [&](const RemoteRow& row) { return !index.by_event.contains(row.event_id); });
  // New rows get local_order values after the largest stored one, in page order.
  std::int64_t local_order = largest_local_order(data);
  for (const auto& remote : page) {
    const auto stored = index.by_event.find(remote.event_id);
    if (stored != index.by_event.end()) {
      Row& row = data.events[stored->second];
      if (row.seq) {
        // A confirmed row that the server now puts at another seq is a conflict.
        if (*row.seq != remote.seq) return std::unexpected(SyncError::store(SaveError::InvalidFields));
        continue;
      }
      // Our own event, accepted earlier but never confirmed (the push reply was lost).
      if (index.seq_taken_by_other(remote.seq, stored->second)) {
        return std::unexpected(SyncError::store(SaveError::InvalidFields));
      }
      row.seq = remote.seq;
      index.by_seq.emplace(remote.seq, stored->second);
    } else {
      // A new event whose seq another row already holds is refused.
      if (index.by_seq.contains(remote.seq)) return std::unexpected(SyncError::store(SaveError::InvalidFields));
      const auto next_order = checked_add(local_order, 1);
      if (!next_order) return std::unexpected(SyncError::store(SaveError::InvalidFields));
      local_order = *next_order;
      data.events.push_back(Row{remote.event_id, remote.client_id, remote.blob, remote.seq, local_order});
      // Indexing the new row sends a repeat of the same event later in the page to the known-row
      // branch. There its equal seq passes.
      index.by_event.emplace(remote.event_id, data.events.size() - 1);
      index.by_seq.emplace(remote.seq, data.events.size() - 1);
    }
    // head_seq only rises, so a page below the head leaves it as it is.
    data.head_seq = std::max(data.head_seq, remote.seq);
  }
  return changed;
}

std::expected<void, SyncError> confirm_pushed_chunk(Data& data, std::int64_t expected_head,
                                                    std::span<const PushRow> chunk) {
  std::vector<Uuid> event_ids;
  std::vector<std::int64_t> seqs;
  event_ids.reserve(chunk.size());
  seqs.reserve(chunk.size());
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    event_ids.push_back(chunk[i].event_id);
    // For example, expected_head 40 and three rows give seqs 41, 42 and 43, and head_seq at least
    // 43.
    const auto seq = checked_add(expected_head, static_cast<std::int64_t>(i) + 1);
    if (!seq) break;  // the loop below reports it
    seqs.push_back(*seq);
  }
  RowIndex index(data, event_ids, seqs);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const auto seq = checked_add(expected_head, static_cast<std::int64_t>(i) + 1);
    if (!seq) return std::unexpected(SyncError::sequence_gap());
    const auto stored = index.by_event.find(chunk[i].event_id);
    // Each chunk row must be stored and still lack a seq; otherwise the result is NotFound.
    if (stored == index.by_event.end() || data.events[stored->second].seq) {
      return std::unexpected(SyncError::store(SaveError::NotFound));
    }
    if (index.seq_taken_by_other(*seq, stored->second)) {
      return std::unexpected(SyncError::store(SaveError::InvalidFields));
    }
    data.events[stored->second].seq = *seq;
    index.by_seq.emplace(*seq, stored->second);
  }
  // Taking the max keeps a head_seq that is already past expected_head + chunk size.
  const auto head = checked_add(expected_head, static_cast<std::int64_t>(chunk.size()));
  if (!head) return std::unexpected(SyncError::sequence_gap());
  data.head_seq = std::max(data.head_seq, *head);
  return {};
}

}  // namespace vestrel
