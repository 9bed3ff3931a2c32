#pragma once
// A desktop window with an OpenGL 3 context that shows toolkit frames: SDL3 for the window and
// its events, the toolkit's SDL3 and OpenGL 3 backends for display size, cursors, clipboard and
// drawing. Input goes through the Ui's InputFeeder (feed_sdl_event).
#include <SDL3/SDL.h>

#include <optional>
#include <string>

#include "ui/theme/color.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

class GlWindow {
 public:
  // None (with the reason in `error`) when SDL, the window or the GL context cannot be made.
  // `vsync` false shows frames as soon as they are drawn.
  static std::optional<GlWindow> open(Ui& ui, const char* title, int width, int height, bool vsync,
                                      std::string& error);
  GlWindow(GlWindow&& other) noexcept;
  GlWindow& operator=(GlWindow&&) = delete;
  GlWindow(const GlWindow&) = delete;
  ~GlWindow();

  [[nodiscard]] SDL_Window* handle() const { return window_; }

  // Waits up to `timeout_ms` for events and feeds them all; false once the window was asked to
  // close.
  bool pump(int timeout_ms);
  // Starts a toolkit frame (backends, then Ui::begin_frame).
  void begin_frame();
  // Ends the frame, draws it over `clear` and shows it.
  void end_frame(Color clear);

 private:
  GlWindow(Ui& ui, SDL_Window* window, SDL_GLContext gl) : ui_(&ui), window_(window), gl_(gl) {}
  Ui* ui_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
};

}  // namespace vestrel::ui
