#include "support/ui/toolkit_heap.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "base/secret_bytes.hpp"
#include "support/secret_pieces.hpp"
#include "ui/toolkit/wiping_allocator.hpp"

namespace vestrel::test_support {
namespace {

bool contains(std::span<const std::byte> block, std::span<const std::byte> needle) {
  return !needle.empty() && std::search(block.begin(), block.end(), needle.begin(), needle.end()) != block.end();
}

// The needles are wiped when released: a copy of the text freed unwiped could come back as an
// uninitialised block of the toolkit's and be found by a later search.
using Needle = std::vector<std::byte, ZeroingAllocator<std::byte>>;

Needle utf8_bytes(std::string_view text) {
  Needle out;
  for (const char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

// The text (ASCII in these tests) as the toolkit's ImWchar units, in memory order.
Needle wide_bytes(std::string_view text) {
  Needle out;
  for (const char c : text) {
    const ImWchar unit = static_cast<unsigned char>(c);
    const auto* raw = reinterpret_cast<const std::byte*>(&unit);
    out.insert(out.end(), raw, raw + sizeof unit);
  }
  return out;
}

}  // namespace

ToolkitHeapWatch::ToolkitHeapWatch() { ui::track_toolkit_blocks(true); }
ToolkitHeapWatch::~ToolkitHeapWatch() { ui::track_toolkit_blocks(false); }

void ToolkitHeapWatch::watch_freed(std::function<void(std::span<const std::byte>)> freed) {
  ui::watch_freed_toolkit_blocks(std::move(freed));
}

bool ToolkitHeapWatch::holds(std::string_view text) const {
  const Needle narrow = utf8_bytes(text);
  const Needle wide = wide_bytes(text);
  bool found = false;
  ui::for_each_toolkit_block(
      [&](std::span<const std::byte> block) { found = found || contains(block, narrow) || contains(block, wide); });
  return found;
}

std::optional<std::size_t> ToolkitHeapWatch::piece_held(std::string_view text) const {
  std::optional<std::size_t> held;
  ui::for_each_toolkit_block([&](std::span<const std::byte> block) {
    if (!held) held = piece_in(block, text);
    if (!held) held = piece_in(block, text, sizeof(ImWchar));
  });
  return held;
}

}  // namespace vestrel::test_support
