#pragma once
// The operating system's secure random source.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vestrel {

void fill_random(std::span<std::uint8_t> out);

}  // namespace vestrel
