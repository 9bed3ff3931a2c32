#pragma once
// The clock of the code list: the Unix time of a frame, the second a code is computed at, the
// time left in a code's period, the countdown ring's sweep and the copied mark's lifetime.
#include <chrono>
#include <cstdint>
#include <string>

namespace vestrel::ui {

// At or under this many seconds left, the code and its ring turn to the warning colour.
inline constexpr double kCodeWarningSeconds = 5.0;
// How long the check replaces the ring after a copy.
inline constexpr std::chrono::milliseconds kCopiedMarkTime{1400};
inline constexpr int kRingSegments = 40;

// The system clock as Unix seconds with their fraction; 0 before 1970.
[[nodiscard]] double unix_seconds(std::chrono::system_clock::time_point t);
[[nodiscard]] double now_unix_seconds();

// The whole Unix second a code is computed at: floor(now); a time that is not a number gives 0;
// times beyond the 64-bit range saturate.
[[nodiscard]] std::int64_t code_second(double now);

// Seconds left in the period at `now`: in (0, period], exactly the period at the first instant of
// a period. A period of 0 counts as 1 (as the code does); a time that is not finite counts as 0.
[[nodiscard]] double remaining_seconds(double now, std::uint32_t period);

// The ring's arc in radians: 2 pi x clamp(remaining / period, 0, 1).
[[nodiscard]] float ring_sweep(double remaining, std::uint32_t period);

// "Clique para copiar · troca em {} s" with the remaining time rounded up to whole seconds.
[[nodiscard]] std::string code_row_tooltip(double remaining);

// Whether the check still shows for a copy made at `copied_at`: less than 1.4 s ago, or an
// instant after `now` (counted as just copied).
[[nodiscard]] bool copied_mark_shown(std::chrono::steady_clock::time_point copied_at,
                                     std::chrono::steady_clock::time_point now);

}  // namespace vestrel::ui
