#pragma once
// Everything that other threads and tasks ask of the worker, as one value: the sixteen commands,
// each carrying at most one text or one boolean that the command owns. A master password or a
// typed recovery key travels in zero-filling text.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/secret_text.hpp"

namespace vestrel {

struct WorkerCommand {
  struct ResumeSession {};
  struct SendEmailCode { std::string email; };
  struct VerifyEmailCode { std::string code; };
  struct UseOtherEmail {};
  struct ResendEmailCode {};
  struct CreateVault { SecretText password; };
  struct UnlockWithPassword { SecretText password; };
  struct UnlockWithRecoveryKey { SecretText recovery_key; };
  struct SyncNow {};
  struct SyncSoon {};
  struct NewRecoveryKit {};
  struct SignOut {};
  struct DeleteAccount {};
  struct HandleAuthCallback { std::string link; };
  struct CheckForUpdates { bool manual = false; };
  struct InstallUpdate {};

  // The order of the alternatives is the order of the commands; index() is the command's number.
  using Value = std::variant<ResumeSession, SendEmailCode, VerifyEmailCode, UseOtherEmail, ResendEmailCode,
                             CreateVault, UnlockWithPassword, UnlockWithRecoveryKey, SyncNow, SyncSoon,
                             NewRecoveryKit, SignOut, DeleteAccount, HandleAuthCallback, CheckForUpdates,
                             InstallUpdate>;

  Value value;

  WorkerCommand() = default;
  template <class Command>
    requires std::is_constructible_v<Value, Command&&> && (!std::is_same_v<std::remove_cvref_t<Command>, WorkerCommand>)
  WorkerCommand(Command&& command) : value(std::forward<Command>(command)) {}

  template <class Command>
  bool is() const {
    return std::holds_alternative<Command>(value);
  }
};

}  // namespace vestrel
