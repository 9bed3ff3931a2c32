#pragma once
// The add sheet's clipboard and open dialog through SDL3. Both are used on the window thread,
// outside the frame's hold of the shared state.
#include <functional>

#include "ui/add/add_sheet_state.hpp"
#include "ui/add/sheet_reads.hpp"

struct SDL_Window;

namespace vestrel::ui {

// The image types offered on the clipboard come from SDL's list of the owner's types (kept up to
// date from the display's selection events, so asking costs no round trip); "image/png" is read
// first, then the other image types in the owner's order. Each request waits at most about one
// second for the owner's answer (SDL's own limit).
class SdlClipboardReader final : public ClipboardReader {
 public:
  std::optional<std::vector<std::uint8_t>> read_image() override;
  std::optional<std::string> read_text() override;
};

// SDL's open dialog (the desktop portal, else zenity) with the one "Imagens" filter, waited for
// while SDL's events are pumped (they stay queued for the next frame).
class SdlImageFilePicker final : public ImageFilePicker {
 public:
  explicit SdlImageFilePicker(SDL_Window* parent) : parent_(parent) {}
  std::expected<std::optional<std::filesystem::path>, Unavailable> pick_image() override;

 private:
  SDL_Window* parent_;
};

// The program's add-sheet services: the X display for the screen scan, this clipboard and this
// dialog, zxing-cpp for the codes; `wake` asks the window for a frame from the scan thread.
[[nodiscard]] AddSheetServices desktop_add_sheet_services(SDL_Window* window, std::function<void()> wake);

// The filter's pattern: every extension in lower and in upper case.
[[nodiscard]] std::string image_filter_pattern();

}  // namespace vestrel::ui
