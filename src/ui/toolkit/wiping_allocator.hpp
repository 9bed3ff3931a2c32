#pragma once
// The toolkit's heap: every block the toolkit frees is zero-filled first. Its editors, input
// queues and clipboard buffers pass typed passwords and secrets through blocks that it grows,
// shrinks and drops as it likes; wiping on free keeps those bytes from lingering in freed memory.
//
// The hooks take a block's size from the C library (malloc_usable_size), so a block allocated
// before they were installed is still freed correctly. They are installed when this file's
// program starts and again (a no-op) by every Ui before it creates its context.
#include <cstddef>
#include <functional>
#include <span>

namespace vestrel::ui {

void install_wiping_allocator();

// For tests: while tracking is on, the blocks the toolkit allocates are recorded until it frees
// them. Turning it on forgets earlier records, so only blocks allocated from then on are seen.
void track_toolkit_blocks(bool on);
// Calls `visit` with every recorded block the toolkit still holds (its whole usable size). No
// block is freed while the visit runs.
void for_each_toolkit_block(const std::function<void(std::span<const std::byte>)>& visit);
// While tracking is on, `freed` sees every block the toolkit frees, wiped, just before it goes
// back to the C library (an empty function for none).
void watch_freed_toolkit_blocks(std::function<void(std::span<const std::byte>)> freed);

}  // namespace vestrel::ui
