#pragma once
// The number of stored events the server has not confirmed yet (rows whose seq is null), counted
// under the vault file's own mutex; 0 without a vault file. The caller holds the SharedUiState
// mutex (lock order: SharedUiState, then VaultFile).
#include <cstdint>
#include <memory>

#include "core/store/vault_file.hpp"

namespace vestrel::ui {

[[nodiscard]] inline std::uint64_t count_unsynced_rows(const std::shared_ptr<VaultFile>& file) {
  if (!file) return 0;
  auto hold = file->lock();
  std::uint64_t pending = 0;
  for (const auto& row : hold.data().events) pending += row.seq.has_value() ? 0 : 1;
  return pending;
}

}  // namespace vestrel::ui
