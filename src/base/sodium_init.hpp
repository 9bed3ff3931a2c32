#pragma once
#include <sodium.h>

#include <cassert>

namespace vestrel {

// libsodium must be initialised once before use; sodium_init is itself thread-safe and idempotent.
inline void ensure_sodium() {
  static const int status = sodium_init();
  assert(status >= 0 && "sodium_init failed: libsodium cannot be used on this machine");
  (void)status;
}

}  // namespace vestrel
