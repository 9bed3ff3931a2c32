#pragma once
// The current Unix time in whole seconds, as the session and the backend rows use it.
#include <cstdint>
#include <functional>

namespace vestrel {

// Read with sub-second precision and truncated; 0 when the clock stands before 1970.
std::int64_t unix_now_seconds();

using UnixClock = std::function<std::int64_t()>;

}  // namespace vestrel
