#pragma once
// The sync status line at the bottom of the codes view: glyph, text and colour for the status, and
// at its right end a link (retry, sign in again) or the number of codes.
#include <cstdint>
#include <optional>
#include <string>

#include "app/shared_ui_state.hpp"
#include "app/worker_command.hpp"
#include "ui/theme/palette.hpp"

namespace vestrel::ui {

inline constexpr float kSyncStripHeight = 34.0f;

struct SyncLine {
  char32_t glyph = 0;
  std::string text;
  Color color;
  // The right end: a link that sends `link_command`, or the code count, or nothing.
  std::optional<std::string> link;
  std::optional<WorkerCommand> link_command;
  std::optional<std::string> count;
};

// `accounts`: the number of accounts in the loaded vault's model; none without a vault.
[[nodiscard]] SyncLine sync_line(SyncStatus status, std::uint64_t pending_changes,
                                 std::optional<std::size_t> accounts, const Palette& palette);

}  // namespace vestrel::ui
