#pragma once
// Memory for key material that lives long (the vault key, the session tokens): each buffer gets
// pages of its own from libsodium's guarded allocation (sodium_malloc). The pages are excluded
// from core dumps (MADV_DONTDUMP) and locked in memory so they are never written to swap; guard
// pages around them turn an overrun into a crash; freeing zero-fills them. Locking can fail (a
// small RLIMIT_MEMLOCK): libsodium then leaves the pages unlocked and the buffer works the same.
// Each buffer costs a few pages, so short-lived secrets use SecretBytes instead.
#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "base/sodium_init.hpp"

namespace vestrel {

class GuardedBytes {
 public:
  GuardedBytes() noexcept = default;
  // `size` zero bytes; none allocated for size 0.
  explicit GuardedBytes(std::size_t size) : size_(size) {
    if (size == 0) return;
    ensure_sodium();  // sodium_malloc needs the page size sodium_init finds
    data_ = static_cast<std::uint8_t*>(sodium_malloc(size));
    if (data_ == nullptr) throw std::bad_alloc();
    sodium_memzero(data_, size);
  }
  GuardedBytes(const GuardedBytes& other) : GuardedBytes(other.size_) {
    std::copy_n(other.data_, size_, data_);
  }
  GuardedBytes(GuardedBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  GuardedBytes& operator=(GuardedBytes other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~GuardedBytes() { sodium_free(data_); }  // zero-fills, unlocks and unmaps; nothing for null

  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vestrel
