#pragma once
// The desktop's save dialog and default programs through SDL3: the dialog comes from the desktop
// portal or zenity (SDL picks), runs on SDL's side and answers on another thread, which then wakes
// the window. Opening a file goes through SDL_OpenURL with a file:// address.
#include <SDL3/SDL.h>

#include "ui/mod/desktop_files.hpp"

namespace vestrel::ui {

class SdlFiles final : public DesktopFiles {
 public:
  explicit SdlFiles(SDL_Window* window) : window_(window) {}
  void ask_save_path(const SaveFileRequest& request, std::function<void(SaveFileAnswer)> answer) override;
  void open_with_default_program(const std::filesystem::path& file) override;

 private:
  SDL_Window* window_;
};

}  // namespace vestrel::ui
