#pragma once
// The steps of a sync pass that change Data, as pure functions on a copy of it.
#include <cstdint>
#include <expected>
#include <span>

#include "core/vault/sealed_event.hpp"
#include "core/store/vault_data.hpp"
#include "core/sync/remote_rows.hpp"
#include "core/sync/sync_error.hpp"

namespace vestrel {

// The page's seqs are exactly after_seq + 1, after_seq + 2, ... in order.
bool page_follows(std::int64_t after_seq, std::span<const RemoteRow> page);

// Merges one pulled page into `data`. Returns whether an event new to this computer arrived.
// On an error `data` is left partly changed: callers work on a copy and drop it.
[[nodiscard]] std::expected<bool, SyncError> merge_pulled_page(Data& data, std::span<const RemoteRow> page);

// Gives the rows of an accepted push chunk their seqs expected_head + 1 + i and moves head_seq.
// On an error `data` is left partly changed: callers work on a copy and drop it.
[[nodiscard]] std::expected<void, SyncError> confirm_pushed_chunk(Data& data, std::int64_t expected_head,
                                                    std::span<const PushRow> chunk);

}  // namespace vestrel
