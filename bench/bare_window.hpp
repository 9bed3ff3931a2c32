#pragma once
// The baseline of the whole-window benchmarks: an SDL3 window of the program's size with an
// OpenGL 3.3 core context and vsync, cleared and swapped by the caller, without the toolkit.
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

namespace vestrel::bench {

// The window, current and ready to draw; null when SDL, the window or the context cannot be made.
inline SDL_Window* open_bare_window() {
  if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", 460, 700, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return nullptr;
  if (SDL_GL_CreateContext(window) == nullptr) return nullptr;
  SDL_GL_SetSwapInterval(1);
  return window;
}

inline void draw_bare_frame(SDL_Window* window) {
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
}

}  // namespace vestrel::bench
