/*
 * Replaces the process's global allocation operators with malloc and free and routes every form of
 * operator delete through check. While a FreedTextWatch is alive, check scans each block about to
 * be freed, over its whole usable size, for pieces of the watched text. Each block that holds a
 * piece is counted.
 */
#include "support/ui/freed_text_watch.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "support/secret_pieces.hpp"

namespace vestrel::test_support {
namespace {

// Plain storage only: operator delete must not allocate.
char g_needle[256];
std::size_t g_needle_size = 0;
std::atomic<bool> g_watching{false};
std::atomic<int> g_dirty{0};

// Reads the full usable size malloc reports, which can exceed the size requested, so bytes past
// the requested end are searched too.
void check(void* block) {
  if (block == nullptr || !g_watching.load(std::memory_order_acquire)) return;
  const std::span<const std::byte> bytes(static_cast<const std::byte*>(block), malloc_usable_size(block));
  const std::string_view needle(g_needle, g_needle_size);
  // As UTF-8, or as 32-bit characters (the toolkit's and the input feeder's).
  if (piece_in(bytes, needle) || piece_in(bytes, needle, sizeof(char32_t))) g_dirty.fetch_add(1);
}

}  // namespace

FreedTextWatch::FreedTextWatch(std::string_view text) {
  EXPECT_LT(text.size(), sizeof g_needle);
  // Longer text fails the expectation and is cut to 255 bytes.
  g_needle_size = std::min(text.size(), sizeof g_needle - 1);
  std::memcpy(g_needle, text.data(), g_needle_size);
  g_dirty.store(0);
  // This release store comes after the needle is written and pairs with the acquire load in check,
  // so a delete that sees watching also sees the complete text.
  g_watching.store(true, std::memory_order_release);
}

FreedTextWatch::~FreedTextWatch() { g_watching.store(false, std::memory_order_release); }

int FreedTextWatch::dirty_frees() const { return g_dirty.load(); }

}  // namespace vestrel::test_support

void* operator new(std::size_t size) {
  // A zero-size request still gets a distinct block; on failure it throws, as the standard
  // operator must.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  vestrel::test_support::check(block);
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
// The sized, array and nothrow forms all funnel into the one checked delete.
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
