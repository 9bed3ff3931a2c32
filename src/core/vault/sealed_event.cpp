/*
 * Picks the rows with no seq, orders them by local_order for a push, and copies each into a
 * PushRow.
 */
#include "core/vault/sealed_event.hpp"

#include <algorithm>

namespace vestrel {

std::vector<PushRow> pending_unsynced_sorted(const std::vector<Row>& rows) {
  std::vector<const Row*> pending;
  for (const Row& row : rows) {
    if (!row.seq) pending.push_back(&row);
  }
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Row* a, const Row* b) { return a->local_order < b->local_order; });
  std::vector<PushRow> out;
  out.reserve(pending.size());
  // The blob is copied here, so the result does not refer into rows once it is returned.
  for (const Row* row : pending) out.push_back(PushRow{row->blob, row->event_id, row->client_id});
  return out;
}

}  // namespace vestrel
