/*
 * Routes every toolkit allocation through malloc and free, zero-filling a block's whole usable
 * size before freeing it. While tracking is on, each allocation is also added to one process-wide
 * set guarded by a mutex, and each free of a recorded block is reported, already wiped, to the
 * watcher before the C library takes it back. The visit holds that same mutex, so a visitor must
 * not allocate or free toolkit blocks while tracking is on.
 */
#include "ui/toolkit/wiping_allocator.hpp"

#include <imgui.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "base/wipe.hpp"

namespace vestrel::ui {
namespace {

struct BlockRecord {
  std::mutex mutex;
  std::unordered_set<void*> blocks;
  std::function<void(std::span<const std::byte>)> freed;
};

std::atomic<bool> g_tracking{false};

// Never destroyed: the toolkit may free blocks while the program's statics are torn down.
BlockRecord& record() {
  static auto* const kRecord = new BlockRecord;
  return *kRecord;
}

void* allocate(std::size_t size, void* /*user_data*/) {
  void* block = std::malloc(size);
  if (block != nullptr && g_tracking.load(std::memory_order_relaxed)) {
    BlockRecord& r = record();
    const std::lock_guard lock(r.mutex);
    r.blocks.insert(block);
  }
  return block;
}

void release(void* block, void* /*user_data*/) {
  if (block == nullptr) return;
  // The usable size can exceed the size that was asked for, so the wipe covers that slack too.
  const std::size_t size = malloc_usable_size(block);
  wipe_bytes(block, size);
  if (g_tracking.load(std::memory_order_relaxed)) {
    BlockRecord& r = record();
    const std::lock_guard lock(r.mutex);
    // Blocks allocated before tracking began are not in the set, so they are wiped but never reach
    // the watcher.
    if (r.blocks.erase(block) != 0 && r.freed) {
      r.freed(std::span<const std::byte>(static_cast<const std::byte*>(block), size));
    }
  }
  std::free(block);
}

// Installed before main, so blocks of contexts and font atlases made by static objects are
// covered too.
[[maybe_unused]] const bool g_installed_at_start = (install_wiping_allocator(), true);

}  // namespace

void install_wiping_allocator() { ImGui::SetAllocatorFunctions(&allocate, &release, nullptr); }

void track_toolkit_blocks(bool on) {
  BlockRecord& r = record();
  const std::lock_guard lock(r.mutex);
  r.blocks.clear();
  if (!on) r.freed = nullptr;
  g_tracking.store(on);
}

void watch_freed_toolkit_blocks(std::function<void(std::span<const std::byte>)> freed) {
  BlockRecord& r = record();
  const std::lock_guard lock(r.mutex);
  r.freed = std::move(freed);
}

void for_each_toolkit_block(const std::function<void(std::span<const std::byte>)>& visit) {
  BlockRecord& r = record();
  const std::lock_guard lock(r.mutex);
  for (void* block : r.blocks) {
    visit(std::span<const std::byte>(static_cast<const std::byte*>(block), malloc_usable_size(block)));
  }
}

}  // namespace vestrel::ui
