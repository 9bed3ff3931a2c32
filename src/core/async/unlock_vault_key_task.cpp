/*
 * Unwraps the vault key in a coroutine: a recovery key is opened inline, while the blocking
 * Argon2id password path is moved into a job that runs on the pool.
 */
#include "core/async/unlock_vault_key_task.hpp"

#include "core/async/run_blocking.hpp"

namespace vestrel {

asio::awaitable<UnlockKeyResult> unlock_vault_key_task(asio::thread_pool& pool, UnlockMethod method, SecretText typed,
                                                       WrappedVaultKeys keys, Uuid user_id) {
  if (method == UnlockMethod::RecoveryKey) co_return unlock_with_recovery_key(typed.view(), keys, user_id);
  // The secret text and keys move into the job, so it refers to nothing in this frame while the
  // pool runs it.
  auto job = [typed = std::move(typed), keys = std::move(keys), user_id]() mutable {
    return unlock_with_password_task(typed, std::move(keys), user_id);
  };
  auto result = co_await run_blocking(pool, std::move(job));
  if (!result) co_return std::unexpected(UnlockError::Unsupported);
  co_return std::move(*result);
}

}  // namespace vestrel
