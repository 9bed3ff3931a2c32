/*
 * Builds the sync status line and implements SharedUiState's teardown, notice setters and vault
 * locking, which wipe key material before other members are released.
 */
#include "app/shared_ui_state.hpp"

namespace vestrel {

std::string sync_status_text(SyncStatus status, std::uint64_t pending_changes) {
  switch (status) {
    case SyncStatus::Synced: return "Sincronizado";
    case SyncStatus::Syncing: return "Sincronizando…";
    case SyncStatus::Offline: {
      if (pending_changes == 0) return "Offline";
      std::string text = "Offline · " + std::to_string(pending_changes);
      // Singular only for exactly one: 1 gives "Offline · 1 alteração pendente", 3 gives "Offline
      // · 3 alterações pendentes".
      text += pending_changes == 1 ? " alteração pendente" : " alterações pendentes";
      return text;
    }
    case SyncStatus::SessionExpired: return "Sessão expirada";
    case SyncStatus::Failed: return "Erro ao sincronizar";
  }
  // Reached only for a value outside the enum's named cases.
  return "Erro ao sincronizar";
}

SharedUiState::~SharedUiState() {
  // Key32 wipes itself when released; locking first makes the order explicit: keys before the
  // vault file handle and the model go.
  if (vault) vault->lock();
  new_recovery_key.reset();
}

void SharedUiState::set_notice(std::string_view text, bool offline) {
  notice = std::string(text);
  notice_offline = offline;
}

void SharedUiState::clear_notice() {
  notice.reset();
  notice_offline = false;
}

void SharedUiState::lock_vault() {
  if (vault) vault->lock();
  // Only Unlocked moves to Locked, so a vault locked behind AwaitingCode keeps that screen.
  if (phase.is<Phase::Unlocked>()) phase = Phase::Locked{};
  new_recovery_key.reset();
}

}  // namespace vestrel
