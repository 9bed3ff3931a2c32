#pragma once
// Buffers for key material. Every byte they ever held is zero-filled (sodium_memzero, which the
// optimiser may not remove) when the memory is released, including the old block when a
// SecretBytes grows, so a copy of a key never lingers in freed memory.
#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/secret_memory.hpp"
#include "base/wipe.hpp"

namespace vestrel {

template <class T>
struct ZeroingAllocator {
  using value_type = T;
  ZeroingAllocator() noexcept = default;
  template <class U>
  ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_bytes(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  bool operator==(const ZeroingAllocator<U>&) const noexcept { return true; }
};

// Variable-length secret bytes (passwords, plaintexts of keys, session JSON).
using SecretBytes = std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>>;

inline SecretBytes secret_bytes_from(std::span<const std::uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

// A fixed-size key (vault key, recovery key, password key, device key) in guarded memory (see
// GuardedBytes: locked, kept out of core dumps, zero-filled when destroyed). Copying makes a
// second guarded buffer; there is no move, so a key is never left empty.
template <std::size_t N>
class FixedSecret {
 public:
  static constexpr std::size_t size_bytes = N;

  FixedSecret() : bytes_(N) {}
  explicit FixedSecret(std::span<const std::uint8_t, N> from) : bytes_(N) {
    std::copy(from.begin(), from.end(), bytes_.data());
  }
  FixedSecret(const FixedSecret&) = default;
  FixedSecret& operator=(const FixedSecret& other) noexcept {
    if (this != &other) std::copy_n(other.data(), N, data());
    return *this;
  }
  ~FixedSecret() = default;

  void wipe() noexcept { wipe_bytes(bytes_.data(), N); }

  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  static constexpr std::size_t size() noexcept { return N; }
  std::span<std::uint8_t, N> span() noexcept { return std::span<std::uint8_t, N>(bytes_.data(), N); }
  std::span<const std::uint8_t, N> span() const noexcept { return std::span<const std::uint8_t, N>(bytes_.data(), N); }

  bool operator==(const FixedSecret& other) const noexcept {
    return sodium_memcmp(bytes_.data(), other.bytes_.data(), N) == 0;
  }

 private:
  GuardedBytes bytes_;
};

using Key32 = FixedSecret<32>;

}  // namespace vestrel
