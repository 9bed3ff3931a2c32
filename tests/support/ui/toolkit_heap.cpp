#include "support/ui/toolkit_heap.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "ui/toolkit/wiping_allocator.hpp"

namespace vestrel::test_support {
namespace {

bool contains(std::span<const std::byte> block, std::span<const std::byte> needle) {
  return !needle.empty() && std::search(block.begin(), block.end(), needle.begin(), needle.end()) != block.end();
}

std::vector<std::byte> utf8_bytes(std::string_view text) {
  std::vector<std::byte> out;
  for (const char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

// The text (ASCII in these tests) as the toolkit's ImWchar units, in memory order.
std::vector<std::byte> wide_bytes(std::string_view text) {
  std::vector<std::byte> out;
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
  const std::vector<std::byte> narrow = utf8_bytes(text);
  const std::vector<std::byte> wide = wide_bytes(text);
  bool found = false;
  ui::for_each_toolkit_block(
      [&](std::span<const std::byte> block) { found = found || contains(block, narrow) || contains(block, wide); });
  return found;
}

}  // namespace vestrel::test_support
