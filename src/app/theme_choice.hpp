#pragma once
// The look the user picked in the settings ("settings.json" keeps it); System follows the
// desktop's colour scheme.
#include <cstdint>

namespace vestrel {

enum class ThemeChoice : std::uint8_t { System = 0, Light = 1, Dark = 2 };

}  // namespace vestrel
