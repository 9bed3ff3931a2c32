#pragma once
// A page with every shared widget, bound to plain state: drawn by the headless tests, the Xvfb
// gallery program and the one-frame benchmark.
#include <cstdint>
#include <string>

#include "base/secret_bytes.hpp"
#include "ui/theme/palette.hpp"

namespace vestrel::ui {
class Ui;
}

namespace vestrel::test_support {

inline constexpr std::string_view kGalleryFieldHint = "Digite aqui";
inline constexpr std::string_view kGalleryPasswordHint = "Senha mestra";

struct GalleryState {
  std::string text;
  SecretBytes password;
  bool notifications = true;
  bool start_hidden = false;
  std::uint32_t digits = 6;
  std::uint32_t period = 30;
  int clicks = 0;
  bool focus_field = false;  // give the text field the keyboard focus in the next frame
};

void draw_gallery(ui::Ui& ui, const ui::Palette& palette, GalleryState& state);

}  // namespace vestrel::test_support
