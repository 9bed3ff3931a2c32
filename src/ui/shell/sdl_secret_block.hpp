#pragma once
// A block SDL allocated and handed over (a clipboard text) that may hold a secret: it is
// zero-filled before SDL frees it.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/wipe.hpp"

namespace vestrel::ui {

class SdlSecretBlock {
 public:
  SdlSecretBlock() noexcept = default;
  // Takes `data` over; its first `size` bytes are wiped.
  SdlSecretBlock(void* data, std::size_t size) noexcept : data_(data), size_(data != nullptr ? size : 0) {}
  // A NUL-terminated text: wiped up to its terminator.
  explicit SdlSecretBlock(char* text) noexcept : SdlSecretBlock(text, text != nullptr ? std::strlen(text) : 0) {}
  SdlSecretBlock(SdlSecretBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  SdlSecretBlock& operator=(SdlSecretBlock other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~SdlSecretBlock() {
    wipe_bytes(data_, size_);
    SDL_free(data_);
  }

  [[nodiscard]] bool empty() const noexcept { return data_ == nullptr; }
  [[nodiscard]] const char* c_str() const noexcept { return static_cast<const char*>(data_); }
  [[nodiscard]] std::string_view view() const noexcept { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vestrel::ui
