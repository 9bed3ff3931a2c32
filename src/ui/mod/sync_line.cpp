/*
 * Builds the status line: the text from sync_status_text, a glyph and colour per status, and one
 * right-end item. Synced and Syncing show the code count when a vault is loaded; Offline and
 * Failed carry a SyncNow retry link; SessionExpired carries a sign-in link that sends
 * ResendEmailCode.
 */
#include "ui/mod/sync_line.hpp"

namespace vestrel::ui {

SyncLine sync_line(SyncStatus status, std::uint64_t pending_changes, std::optional<std::size_t> accounts,
                   const Palette& palette) {
  SyncLine line;
  line.text = sync_status_text(status, pending_changes);
  const auto retry = [&line] {
    line.link = "Tentar de novo";
    line.link_command = WorkerCommand{WorkerCommand::SyncNow{}};
  };
  const auto count = [&line, accounts] {
    // 1 gives "1 código" and 3 gives "3 códigos"; without a vault count stays empty.
    if (accounts) line.count = std::to_string(*accounts) + (*accounts == 1 ? " código" : " códigos");
  };
  switch (status) {
    case SyncStatus::Synced:
      line.glyph = 0xE1B0;
      line.color = palette.text_faint;
      count();
      break;
    case SyncStatus::Syncing:
      line.glyph = 0xE094;
      line.color = palette.text_faint;
      count();
      break;
    case SyncStatus::Offline:
      line.glyph = 0xE1B6;
      // Offline with pending changes uses the stronger muted colour instead of the faint one.
      line.color = pending_changes > 0 ? palette.text_muted : palette.text_faint;
      retry();
      break;
    case SyncStatus::SessionExpired:
      line.glyph = 0xE4E2;
      line.color = palette.warning;
      line.link = "Entrar novamente";
      line.link_command = WorkerCommand{WorkerCommand::ResendEmailCode{}};
      break;
    case SyncStatus::Failed:
      line.glyph = 0xE4E2;
      line.color = palette.danger;
      retry();
      break;
  }
  return line;
}

}  // namespace vestrel::ui
