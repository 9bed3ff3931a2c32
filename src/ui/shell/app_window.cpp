#include "ui/shell/app_window.hpp"

#include <imgui_impl_opengl2.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <SDL3/SDL_opengl.h>

#include "ui/shell/sdl_input.hpp"

namespace vestrel::ui {
namespace {

void set_window_icon(SDL_Window* window, std::span<const std::uint8_t> rgba, int size) {
  if (size <= 0 || rgba.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4) return;
  if (SDL_Surface* icon = SDL_CreateSurfaceFrom(size, size, SDL_PIXELFORMAT_RGBA32,
                                                const_cast<std::uint8_t*>(rgba.data()), size * 4)) {
    SDL_SetWindowIcon(window, icon);
    SDL_DestroySurface(icon);
  }
}

// Whether showing the window also restores it: never a maximised window that is not minimised,
// which would lose its maximised state. Restoring a window that is neither changes nothing but
// still gives it the keyboard focus where no window manager would (SDL does that in its restore).
bool restore_when_shown(SDL_WindowFlags flags) {
  return (flags & SDL_WINDOW_MINIMIZED) != 0 || (flags & SDL_WINDOW_MAXIMIZED) == 0;
}

}  // namespace

std::optional<AppWindow> AppWindow::open(Ui& ui, const WindowOptions& options, Renderer renderer, std::string& error) {
  return open([&ui]() -> Ui& { return ui; }, options, renderer, error);
}

std::optional<AppWindow> AppWindow::open(const std::function<Ui&()>& toolkit, const WindowOptions& options,
                                         Renderer renderer, std::string& error) {
  SDL_SetHint(SDL_HINT_APP_ID, options.app_id.c_str());
  // SDL holds the desktop's screen saver off while a window is open, and on X11 resets the
  // server's idle timer every 30 s to do so: the desktop's own screen lock would never start, and
  // the idle time that the auto-lock reads would never pass half a minute. Let it run.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    error = std::string("SDL: ") + SDL_GetError();
    return std::nullopt;
  }
  SDL_GL_ResetAttributes();
  if (renderer == Renderer::OpenGl3) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_WindowFlags flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
  if (!options.visible) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), options.width, options.height, flags);
  if (window == nullptr) {
    error = std::string("window: ") + SDL_GetError();
    SDL_Quit();
    return std::nullopt;
  }
  SDL_SetWindowMinimumSize(window, options.min_width, options.min_height);
  set_window_icon(window, options.icon_rgba, options.icon_size);
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) {
    error = std::string("OpenGL: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return std::nullopt;
  }
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  Ui& ui = toolkit();
  // The atlas stays within the largest texture this GL takes.
  GLint max_texture_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_side);
  ui.fonts().limit_texture_side(max_texture_side);
  ImGui::SetCurrentContext(ui.context());
  ImGui_ImplSDL3_InitForOpenGL(window, gl);
  const bool renderer_ok =
      renderer == Renderer::OpenGl3 ? ImGui_ImplOpenGL3_Init("#version 150") : ImGui_ImplOpenGL2_Init();
  if (!renderer_ok) {
    error = "OpenGL: the renderer could not start";
    ImGui_ImplSDL3_Shutdown();
    SDL_GL_DestroyContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return std::nullopt;
  }
  // Without this, typed characters never arrive (only key events).
  SDL_StartTextInput(window);
  return AppWindow(ui, window, gl, renderer);
}

AppWindow::AppWindow(AppWindow&& other) noexcept
    : ui_(other.ui_),
      window_(other.window_),
      gl_(other.gl_),
      renderer_(other.renderer_),
      close_(other.close_),
      font_texture_(other.font_texture_),
      paste_(std::move(other.paste_)) {
  other.window_ = nullptr;
  other.gl_ = nullptr;
}

AppWindow::~AppWindow() {
  if (window_ == nullptr) return;
  paste_.reset();
  ImGui::SetCurrentContext(ui_->context());
  if (renderer_ == Renderer::OpenGl3) {
    ImGui_ImplOpenGL3_Shutdown();
  } else {
    ImGui_ImplOpenGL2_Shutdown();
  }
  ImGui_ImplSDL3_Shutdown();
  SDL_StopTextInput(window_);
  SDL_GL_DestroyContext(gl_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

AppWindow::Pumped AppWindow::pump(int timeout_ms) {
  Pumped pumped;
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout_ms)) {
    pumped.any = true;
    do {
      if (event.type == SDL_EVENT_QUIT) pumped.quit = true;
      if (event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) pumped.close_requested = true;
      feed_sdl_event(ui_->input(), event);
    } while (SDL_PollEvent(&event));
  }
  return pumped;
}

void AppWindow::begin_frame() {
  ImGui::SetCurrentContext(ui_->context());
  // Characters the last frame drew without a glyph are baked now, and only here, and the rows they
  // went into uploaded (the renderer's new frame makes its texture the first time): the frame
  // draws only glyphs the texture holds.
  ui_->fonts().refresh();
  if (renderer_ == Renderer::OpenGl3) {
    ImGui_ImplOpenGL3_NewFrame();
  } else {
    ImGui_ImplOpenGL2_NewFrame();
  }
  font_texture_.sync(ui_->fonts());
  ImGui_ImplSDL3_NewFrame();
  ui_->begin_frame();
}

bool AppWindow::end_frame(Color clear) {
  ui_->end_frame();
  // The screen keeps the last frame shown while this one is drawn again.
  if (ui_->redraw_before_showing()) return false;
  const ImGuiIO& io = ImGui::GetIO();
  glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
             static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
  glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (renderer_ == Renderer::OpenGl3) {
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  } else {
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  }
  SDL_GL_SwapWindow(window_);
  return true;
}

std::optional<bool> AppWindow::focused() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool AppWindow::shown() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) == 0; }

void AppWindow::show_and_focus() {
  SDL_ShowWindow(window_);
  if (restore_when_shown(SDL_GetWindowFlags(window_))) SDL_RestoreWindow(window_);
  SDL_RaiseWindow(window_);
}

void AppWindow::hide() { SDL_HideWindow(window_); }

void AppWindow::set_icon(std::span<const std::uint8_t> rgba, int size) { set_window_icon(window_, rgba, size); }

void AppWindow::wake() {
  SDL_Event event{};
  event.type = SDL_EVENT_USER;
  SDL_PushEvent(&event);
}

}  // namespace vestrel::ui
