#pragma once
// The toast: a short message floating near the bottom of the window for 2.8 s. Anyone posts one
// by replacing the stored toast whole (text and instant); the window draws it last in each
// frame, above everything, and forgets it once it has expired.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ui/theme/palette.hpp"

namespace vestrel::ui {

class Ui;

struct PostedToast {
  std::string text;
  std::chrono::steady_clock::time_point posted;
};

inline constexpr float kToastLifetime = 2.8f;
inline constexpr float kToastFadeIn = 0.15f;
inline constexpr float kToastFadeOut = 0.3f;
inline constexpr float kToastSlideTime = 0.18f;
inline constexpr float kToastSlide = 8.0f;
inline constexpr float kToastRestAboveBottom = 46.0f;
inline constexpr char32_t kToastGlyph = 0xE184;
inline constexpr Color kToastTextColor{237, 237, 239, 255};

[[nodiscard]] constexpr Color toast_fill(const Palette& palette) {
  return palette.dark ? Color{38, 38, 43, 255} : Color{31, 31, 35, 255};
}

// Seconds since posting as whole seconds plus nanoseconds; 0 when the instant lies ahead.
[[nodiscard]] float toast_age(std::chrono::steady_clock::time_point posted, std::chrono::steady_clock::time_point now);

struct ToastMotion {
  float opacity;   // 0..1
  float offset_y;  // of the toast's bottom centre from the window's bottom centre; negative is up
};
// None once the toast is older than its lifetime.
[[nodiscard]] std::optional<ToastMotion> toast_motion(float age);

// The glyph and the text side by side, in one row at the layout position.
void toast_content(Ui& ui, std::string_view text, const Palette& palette);

// The toast step of a frame: draws the stored toast, or clears it once expired. While one is
// shown it asks for the next frame at once.
void show_toast(Ui& ui, std::optional<PostedToast>& toast, std::chrono::steady_clock::time_point now,
                const Palette& palette);

}  // namespace vestrel::ui
