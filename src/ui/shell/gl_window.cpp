/*
 * Opens an SDL window with an OpenGL 3.3 core context, attaches the toolkit's SDL3 and OpenGL 3
 * backends to it, and drives its frames. open creates SDL, the window, the context and the
 * backends in that order, undoing the earlier steps when a later one fails; the destructor tears
 * them down in reverse. A frame is pump, then begin_frame, then end_frame, with the Ui's toolkit
 * context made current before the backends are used.
 */
#include "ui/shell/gl_window.hpp"

#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>

#include <SDL3/SDL_opengl.h>

#include "ui/shell/sdl_input.hpp"

namespace vestrel::ui {

std::optional<GlWindow> GlWindow::open(Ui& ui, const char* title, int width, int height, bool vsync,
                                       std::string& error) {
  // When SDL_Init fails, nothing has been made yet, so there is nothing to undo.
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) {
    error = std::string("SDL: ") + SDL_GetError();
    return std::nullopt;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow(title, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    error = std::string("window: ") + SDL_GetError();
    // SDL_Quit balances the SDL_Init that succeeded above.
    SDL_Quit();
    return std::nullopt;
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) {
    error = std::string("OpenGL: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return std::nullopt;
  }
  SDL_GL_MakeCurrent(window, gl);
  // An interval of 1 makes each swap wait for the display's refresh; 0 swaps at once.
  SDL_GL_SetSwapInterval(vsync ? 1 : 0);
  ImGui::SetCurrentContext(ui.context());
  ImGui_ImplSDL3_InitForOpenGL(window, gl);
  // The GLSL 1.50 shader header, which the 3.3 core context requested above accepts.
  ImGui_ImplOpenGL3_Init("#version 150");
  // Without this, typed characters never arrive (only key events).
  SDL_StartTextInput(window);
  return GlWindow(ui, window, gl);
}

// The moved-from window keeps its Ui pointer but has null handles, so its destructor returns at
// once and the window and context are released only once.
GlWindow::GlWindow(GlWindow&& other) noexcept : ui_(other.ui_), window_(other.window_), gl_(other.gl_) {
  other.window_ = nullptr;
  other.gl_ = nullptr;
}

GlWindow::~GlWindow() {
  if (window_ == nullptr) return;
  ImGui::SetCurrentContext(ui_->context());
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  SDL_StopTextInput(window_);
  SDL_GL_DestroyContext(gl_);
  SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool GlWindow::pump(int timeout_ms) {
  bool open = true;
  SDL_Event event;
  // Blocks up to timeout_ms for the first event, then drains every queued one without waiting; a
  // close request does not stop the rest of the batch from being fed.
  if (SDL_WaitEventTimeout(&event, timeout_ms)) {
    do {
      if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) open = false;
      feed_sdl_event(ui_->input(), event);
    } while (SDL_PollEvent(&event));
  }
  return open;
}

void GlWindow::begin_frame() {
  ImGui::SetCurrentContext(ui_->context());
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  ui_->begin_frame();
}

void GlWindow::end_frame(Color clear) {
  ui_->end_frame();
  const ImGuiIO& io = ImGui::GetIO();
  // DisplaySize is in window units, and scaling it gives framebuffer pixels: 800 x 600 at a scale
  // of 2 makes a 1600 x 1200 viewport.
  glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
             static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
  // Colour channels in 0..255 map to 0..1, and alpha is opaque.
  glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window_);
}

}  // namespace vestrel::ui
