#include "core/sync/sync_merge.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/common/checked_math.hpp"

namespace vestrel {
namespace {

// Where each event id and each seq sits among the stored rows.
struct RowIndex {
  std::unordered_map<Uuid, std::size_t, UuidHash> by_event;
  std::unordered_map<std::int64_t, std::size_t> by_seq;

  explicit RowIndex(const Data& data) {
    by_event.reserve(data.events.size());
    for (std::size_t i = 0; i < data.events.size(); ++i) {
      by_event.emplace(data.events[i].event_id, i);
      if (data.events[i].seq) by_seq.emplace(*data.events[i].seq, i);
    }
  }

  // True when a row other than `index` holds `seq`.
  bool seq_taken_by_other(std::int64_t seq, std::size_t index) const {
    const auto found = by_seq.find(seq);
    return found != by_seq.end() && found->second != index;
  }
};

std::int64_t largest_local_order(const Data& data) {
  std::int64_t largest = 0;
  for (const auto& row : data.events) largest = std::max(largest, row.local_order);
  return largest;
}

}  // namespace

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
  RowIndex index(data);
  const bool changed = std::any_of(page.begin(), page.end(),
                                   [&](const RemoteRow& row) { return !index.by_event.contains(row.event_id); });
  std::int64_t local_order = largest_local_order(data);
  for (const auto& remote : page) {
    const auto stored = index.by_event.find(remote.event_id);
    if (stored != index.by_event.end()) {
      Row& row = data.events[stored->second];
      if (row.seq) {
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
      if (index.by_seq.contains(remote.seq)) return std::unexpected(SyncError::store(SaveError::InvalidFields));
      const auto next_order = checked_add(local_order, 1);
      if (!next_order) return std::unexpected(SyncError::store(SaveError::InvalidFields));
      local_order = *next_order;
      data.events.push_back(Row{remote.event_id, remote.client_id, remote.blob, remote.seq, local_order});
      index.by_event.emplace(remote.event_id, data.events.size() - 1);
      index.by_seq.emplace(remote.seq, data.events.size() - 1);
    }
    data.head_seq = std::max(data.head_seq, remote.seq);
  }
  return changed;
}

std::expected<void, SyncError> confirm_pushed_chunk(Data& data, std::int64_t expected_head,
                                                    std::span<const PushRow> chunk) {
  RowIndex index(data);
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const auto seq = checked_add(expected_head, static_cast<std::int64_t>(i) + 1);
    if (!seq) return std::unexpected(SyncError::sequence_gap());
    const auto stored = index.by_event.find(chunk[i].event_id);
    if (stored == index.by_event.end() || data.events[stored->second].seq) {
      return std::unexpected(SyncError::store(SaveError::NotFound));
    }
    if (index.seq_taken_by_other(*seq, stored->second)) {
      return std::unexpected(SyncError::store(SaveError::InvalidFields));
    }
    data.events[stored->second].seq = *seq;
    index.by_seq.emplace(*seq, stored->second);
  }
  const auto head = checked_add(expected_head, static_cast<std::int64_t>(chunk.size()));
  if (!head) return std::unexpected(SyncError::sequence_gap());
  data.head_seq = std::max(data.head_seq, *head);
  return {};
}

}  // namespace vestrel
