#pragma once
// The program's window: SDL3 with an OpenGL 3.3 core context (the toolkit's OpenGL 3 renderer),
// or an OpenGL 2.1 context (its OpenGL 2 renderer) when asked for the fallback. The close button
// does not end the loop by itself: the application object decides (close to the tray).
#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/shell/font_texture.hpp"
#include "ui/mod/desktop_app.hpp"
#include "ui/shell/sdl_paste.hpp"
#include "ui/theme/color.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {

enum class Renderer { OpenGl3, OpenGl2 };

struct WindowOptions {
  std::string title = "Vestrel";
  std::string app_id = "vestrel";  // the window class, matched by the desktop entry
  int width = 460;
  int height = 700;
  int min_width = 380;
  int min_height = 520;
  bool visible = true;
  bool vsync = true;  // false shows frames as soon as they are drawn
  // 256 x 256 RGBA pixels; empty: no icon of the window's own.
  std::vector<std::uint8_t> icon_rgba;
  int icon_size = 0;
};

class AppWindow final : public WindowControl {
 public:
  // None, with the reason in `error`, when SDL, the window or the GL context cannot be made.
  static std::optional<AppWindow> open(Ui& ui, const WindowOptions& options, Renderer renderer, std::string& error);
  // The same for a toolkit context made only once the window and its GL context exist (so the
  // fonts can be built meanwhile): `toolkit` makes it, and gives the same one when called again.
  static std::optional<AppWindow> open(const std::function<Ui&()>& toolkit, const WindowOptions& options,
                                       Renderer renderer, std::string& error);
  AppWindow(AppWindow&& other) noexcept;
  AppWindow& operator=(AppWindow&&) = delete;
  ~AppWindow() override;

  [[nodiscard]] SDL_Window* handle() const { return window_; }

  struct Pumped {
    bool close_requested = false;
    bool quit = false;  // SDL_EVENT_QUIT (a signal): the loop ends
    bool any = false;   // at least one event came (input, a wake-up, a window change)
  };
  // Waits up to `timeout_ms` (never forever) for events and feeds them all.
  Pumped pump(int timeout_ms);
  void begin_frame();
  // Ends the frame and shows it; false when it is not shown because it drew characters the atlas
  // lacked (see Ui::redraw_before_showing): the caller draws the next frame at once.
  bool end_frame(Color clear);
  [[nodiscard]] std::optional<bool> focused() const;
  [[nodiscard]] bool shown() const;

  // The window's own icon (square RGBA pixels of `size` a side), for a window opened without one.
  void set_icon(std::span<const std::uint8_t> rgba, int size);

  void show_and_focus() override;
  void hide() override;
  void close() override { close_ = true; }
  [[nodiscard]] bool close_asked() const { return close_; }

  // A thread-safe wake-up of pump (the RepaintNotifier's body).
  static void wake();

 private:
  AppWindow(Ui& ui, SDL_Window* window, SDL_GLContext gl, Renderer renderer)
      : ui_(&ui),
        window_(window),
        gl_(gl),
        renderer_(renderer),
        font_texture_(renderer == Renderer::OpenGl3),
        paste_(std::make_unique<SdlPasteReader>(ui.context())) {}
  Ui* ui_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  Renderer renderer_;
  bool close_ = false;
  FontTexture font_texture_;
  // The fields' clipboard reader, in place of the SDL backend's (made after it).
  std::unique_ptr<SdlPasteReader> paste_;
};

}  // namespace vestrel::ui
