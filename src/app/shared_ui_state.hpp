#pragma once
// The one record through which the window, the worker and its tasks, the tray handlers, the
// instance listener and the screen-scan threads meet, behind one mutex (SharedUi).
//
// The writer's rule, for every party outside the window's frame: take the mutex, write, release
// the mutex, then wake the window (RepaintNotifier). The mutex is never held across a network
// wait, a sleep or key creation. Lock order: the worker's sync lock, then this mutex, then a
// VaultFile mutex or the copied-code slot.
//
// This header is included by the window: it stays free of Boost.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/settings.hpp"
#include "app/update_status.hpp"
#include "base/secret_bytes.hpp"
#include "core/store/vault_file.hpp"
#include "core/uuid/uuid.hpp"
#include "core/vault/open_vault.hpp"

namespace vestrel {

// Which screen the window shows.
struct Phase {
  struct Busy {};            // start-up: nothing known yet
  struct SignIn {};          // no session: e-mail entry
  struct AwaitingCode {      // a sign-in code was sent to `email`
    std::string email;
    bool operator==(const AwaitingCode&) const = default;
  };
  struct CreatePassword {};  // signed in, no vault keys on the server
  struct Locked {};          // vault keys known, vault key not in memory
  struct Unlocked {};        // the code list

  using Value = std::variant<Busy, SignIn, AwaitingCode, CreatePassword, Locked, Unlocked>;
  Value value;

  Phase() = default;
  template <class Kind>
    requires std::is_constructible_v<Value, Kind&&> && (!std::is_same_v<std::remove_cvref_t<Kind>, Phase>)
  Phase(Kind&& kind) : value(std::forward<Kind>(kind)) {}

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
  bool operator==(const Phase& other) const {
    if (value.index() != other.value.index()) return false;
    const auto* mine = std::get_if<AwaitingCode>(&value);
    return mine == nullptr || *mine == std::get<AwaitingCode>(other.value);
  }
};

enum class SyncStatus { Synced, Syncing, Offline, SessionExpired, Failed };

// The sync status line: "Sincronizado", "Sincronizando…", "Offline" (or "Offline · N alteração
// pendente" / "alterações pendentes" with a pending count), "Sessão expirada", "Erro ao sincronizar".
std::string sync_status_text(SyncStatus status, std::uint64_t pending_changes);

struct Toast {
  std::string text;
  std::chrono::steady_clock::time_point posted;
};

struct SharedUiState {
  SyncStatus sync_status = SyncStatus::Synced;
  std::uint64_t pending_changes = 0;  // written with sync_status; meaningful beside Offline
  std::optional<std::string> email;   // the signed-in account's
  std::optional<std::string> notice;  // the worker's message for the screen in front
  std::optional<Toast> toast;
  Phase phase;
  UpdateStatus update;
  Settings settings;
  std::optional<OpenVault> vault;                  // locked or unlocked
  std::shared_ptr<VaultFile> vault_file;           // present also while locked
  std::optional<Uuid> user_id;
  bool notice_offline = false;  // the notice is a "Sem conexão." text
  bool busy = false;            // a worker operation started from a screen is running
  std::optional<Key32> new_recovery_key;  // shown by the recovery-kit screen before anything else
  bool show_requested = false;
  bool quit_requested = false;
  bool lock_requested = false;
  bool code_resent = false;

  SharedUiState() = default;
  explicit SharedUiState(Settings initial) : settings(initial) {}
  SharedUiState(const SharedUiState&) = delete;
  SharedUiState& operator=(const SharedUiState&) = delete;
  // Zero-fills the vault key and a pending recovery key before anything is released.
  ~SharedUiState();

  // Callers pass `offline` true exactly for the texts that begin "Sem conexão.".
  void set_notice(std::string_view text, bool offline);
  void clear_notice();
  // Zero-fills and drops the vault key, empties the model and the failed count (the vault file and
  // owner stay); Unlocked becomes Locked (other phases stay); a pending recovery key is wiped.
  void lock_vault();
  // Whether a vault key is in memory, whatever the phase says: a vault unlocked behind
  // Phase::AwaitingCode (a code asked for while unlocked) is still open and must still lock.
  bool vault_key_present() const { return vault && vault->is_unlocked(); }
  // The idle auto-lock waits while a new recovery key has not been confirmed yet (locking would
  // wipe it unseen); an explicit lock still locks.
  bool idle_lock_waits() const { return new_recovery_key.has_value(); }
};

// SharedUiState behind its mutex; every party holds a shared handle (SharedUiHandle).
class SharedUi {
 public:
  // The record, held for as long as this lives.
  class Hold {
   public:
    Hold(Hold&&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold() { owner_->owner_.store(std::thread::id{}, std::memory_order_relaxed); }

    SharedUiState* operator->() const { return &owner_->state_; }
    SharedUiState& operator*() const { return owner_->state_; }

   private:
    friend class SharedUi;
    explicit Hold(SharedUi& owner) : owner_(&owner), lock_(owner.mutex_) {
      owner.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    SharedUi* owner_;
    std::unique_lock<std::mutex> lock_;
  };

  explicit SharedUi(Settings settings = {}) : state_(settings) {}
  SharedUi(const SharedUi&) = delete;
  SharedUi& operator=(const SharedUi&) = delete;

  [[nodiscard]] Hold lock() { return Hold(*this); }
  // For checks of the writer's rule: whether the calling thread holds the mutex now.
  bool held_by_this_thread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  SharedUiState state_;
};

using SharedUiHandle = std::shared_ptr<SharedUi>;

}  // namespace vestrel
