#pragma once
// SDL's heap while an SdlHeapWatch lives: every block SDL frees is searched for a piece of one
// text first (see secret_pieces.hpp), and the blocks SDL allocated meanwhile and still holds can
// be searched too. For tests that link SDL; one watch at a time.
#include <SDL3/SDL.h>
#include <malloc.h>

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/wipe.hpp"
#include "support/secret_pieces.hpp"

namespace vestrel::test_support {

class SdlHeapWatch {
 public:
  explicit SdlHeapWatch(std::string_view text) {
    const std::lock_guard lock(mutex_);
    text_ = text;
    frees_ = 0;
    dirty_ = 0;
    live_.clear();
    SDL_GetOriginalMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    SDL_SetMemoryFunctions(&checked_malloc, &checked_calloc, &checked_realloc, &checked_free);
  }
  SdlHeapWatch(const SdlHeapWatch&) = delete;
  SdlHeapWatch& operator=(const SdlHeapWatch&) = delete;
  ~SdlHeapWatch() {
    SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_);
    const std::lock_guard lock(mutex_);
    live_.clear();
    wipe_string(text_);  // freed unwiped, it could come back as a block that a later search finds
  }

  // Blocks SDL freed while the watch lives, and how many of them still held a piece of the text.
  static int frees() { return frees_; }
  static int dirty_frees() { return dirty_; }
  // Where in the text a piece starts that a block SDL allocated while the watch lives, and still
  // holds, holds; none when no block does.
  static std::optional<std::size_t> piece_held() {
    const std::lock_guard lock(mutex_);
    for (void* block : live_) {
      if (auto at = piece_in(bytes_of(block), text_)) return at;
    }
    return std::nullopt;
  }

 private:
  static std::span<const std::byte> bytes_of(void* block) {
    return {static_cast<const std::byte*>(block), malloc_usable_size(block)};
  }
  static void* record(void* block) {
    if (block != nullptr) {
      const std::lock_guard lock(mutex_);
      live_.insert(block);
    }
    return block;
  }
  static void* SDLCALL checked_malloc(std::size_t size) { return record(malloc_(size)); }
  static void* SDLCALL checked_calloc(std::size_t count, std::size_t size) { return record(calloc_(count, size)); }
  static void* SDLCALL checked_realloc(void* block, std::size_t size) {
    if (block != nullptr) {
      const std::lock_guard lock(mutex_);
      live_.erase(block);
    }
    return record(realloc_(block, size));
  }
  static void SDLCALL checked_free(void* block) {
    if (block == nullptr) return;
    {
      const std::lock_guard lock(mutex_);
      live_.erase(block);
      ++frees_;
      if (piece_in(bytes_of(block), text_)) ++dirty_;
    }
    free_(block);
  }

  static inline std::mutex mutex_;
  static inline std::string text_;
  static inline std::unordered_set<void*> live_;
  static inline int frees_ = 0;
  static inline int dirty_ = 0;
  static inline SDL_malloc_func malloc_ = nullptr;
  static inline SDL_calloc_func calloc_ = nullptr;
  static inline SDL_realloc_func realloc_ = nullptr;
  static inline SDL_free_func free_ = nullptr;
};

}  // namespace vestrel::test_support
