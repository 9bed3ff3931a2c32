#pragma once
// Unwrapping the vault key from the worker's runtime, with Argon2id kept off the runtime's thread.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "base/secret_text.hpp"
#include "core/crypto/vault_keys.hpp"

namespace vestrel {

namespace asio = boost::asio;

// Password unwrapping runs on `pool`; the recovery key is opened in place. The typed text is
// zero-filled when the task ends, whichever way. A pool job that ends
// without a result is reported as Unsupported.
asio::awaitable<UnlockKeyResult> unlock_vault_key_task(asio::thread_pool& pool, UnlockMethod method, SecretText typed,
                                                       WrappedVaultKeys keys, Uuid user_id);

}  // namespace vestrel
