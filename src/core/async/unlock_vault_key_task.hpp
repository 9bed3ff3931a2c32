#pragma once
// Unwrapping the vault key from the worker's runtime, with Argon2id kept off the runtime's thread.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <string>

#include "core/crypto/vault_keys.hpp"

namespace vestrel {

namespace asio = boost::asio;

// Password unwrapping runs on `pool`; the recovery key is opened in place. A pool job that ends
// without a result is reported as Unsupported.
asio::awaitable<UnlockKeyResult> unlock_vault_key_task(asio::thread_pool& pool, UnlockMethod method, std::string typed,
                                                       WrappedVaultKeys keys, Uuid user_id);

}  // namespace vestrel
