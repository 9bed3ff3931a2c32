#pragma once
// Looking for leftover text in the toolkit's heap: the blocks the toolkit allocated while a
// ToolkitHeapWatch lives and has not freed yet.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace vestrel::test_support {

// Records the toolkit's blocks from its construction (make it before the harness, so the
// context's own blocks are seen) to its destruction.
class ToolkitHeapWatch {
 public:
  ToolkitHeapWatch();
  ToolkitHeapWatch(const ToolkitHeapWatch&) = delete;
  ToolkitHeapWatch& operator=(const ToolkitHeapWatch&) = delete;
  ~ToolkitHeapWatch();

  // Whether a recorded block still held holds `text` as UTF-8, or as the toolkit's 16-bit
  // characters (its editor and input queue keep text that way).
  [[nodiscard]] bool holds(std::string_view text) const;
  // Where in `text` a piece starts (see secret_pieces.hpp) that a recorded block still held holds
  // in either form; none when no block does.
  [[nodiscard]] std::optional<std::size_t> piece_held(std::string_view text) const;
  // `freed` sees each recorded block as the toolkit frees it, just before it goes back to the C
  // library.
  void watch_freed(std::function<void(std::span<const std::byte>)> freed);
};

}  // namespace vestrel::test_support
