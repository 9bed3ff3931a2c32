// The font atlas's texture on a real GL (runs under Xvfb with VESTREL_XVFB=1): when the GL refuses
// a taller texture, the atlas goes back to the height the GL holds, the GL's texture holds every
// texel the fonts draw from, and the atlas grows no more.
#include "ui/shell/font_texture.hpp"

#include <SDL3/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ui/ideographs.hpp"
#include "ui/shell/app_window.hpp"

namespace vestrel::ui {
namespace {

using test_support::ideographs;

struct OpenWindow {
  std::optional<AppWindow> window;
  bool core_profile = true;
};

// A hidden window, with the OpenGL 2.1 renderer where 3.3 cannot start.
OpenWindow open_hidden_window(Ui& ui) {
  WindowOptions options;
  options.visible = false;
  options.vsync = false;
  std::string error;
  OpenWindow opened{AppWindow::open(ui, options, Renderer::OpenGl3, error), true};
  if (!opened.window) {
    auto fallback = AppWindow::open(ui, options, Renderer::OpenGl2, error);
    EXPECT_TRUE(fallback) << error;
    if (fallback) opened.window.emplace(std::move(*fallback));
    opened.core_profile = false;
  }
  return opened;
}

// The atlas's texture as the GL holds it: its size and texels.
struct GpuTexture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> texels;
};

GpuTexture read_back(const ImFontAtlas& atlas, bool core_profile) {
  GpuTexture texture;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(atlas.TexID)));
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texture.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texture.height);
  texture.texels.resize(static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, core_profile ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE, texture.texels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

TEST(FontTextureXvfb, ATallerTextureTheGlRefusesTakesTheAtlasBackToTheHeightItHolds) {
  if (std::getenv("VESTREL_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb (VESTREL_XVFB=1)";
  Fonts fonts;
  Ui ui(fonts);
  OpenWindow opened = open_hidden_window(ui);
  ASSERT_TRUE(opened.window);
  AppWindow& window = *opened.window;
  GLint gl_side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_side);
  ASSERT_GT(gl_side, 0);

  // The fonts are told of a texture narrow enough that the memory budget lets it grow to twice
  // the height this GL takes, and that the GL takes that height: the upload past the GL's limit
  // is refused by the GL itself.
  int width = 1;
  while (static_cast<long>(width) * 2 * 2 * gl_side <= kGlyphAtlasBudgetTexels) width *= 2;
  ASSERT_GE(width, 128) << "the toolkit's own texture needs some width";
  fonts.limit_texture_side(width);
  fonts.limit_texture_side(2 * gl_side);
  ASSERT_EQ(fonts.atlas().TexWidth, width);
  ASSERT_GT(fonts.glyph_atlas().max_height(), gl_side);

  ImFont* large = fonts.get(FontFamily::Proportional, 24.0f);
  ImFont* semibold = fonts.get(FontFamily::Semibold, 22.0f);
  // One frame shown, as the program draws it: again while it met characters the atlas lacked.
  const auto show = [&](const std::string& text) {
    for (int i = 0; i < 4; ++i) {
      window.begin_frame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##root", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::PushFont(large);
      ImGui::TextUnformatted(text.c_str());
      ImGui::PopFont();
      ImGui::End();
      if (window.end_frame(Color{0, 0, 0, 255})) return;
    }
  };
  show("Banco");
  show("Banco");
  ASSERT_EQ(read_back(fonts.atlas(), opened.core_profile).height, fonts.atlas().TexHeight);

  // Ideographs in two large fonts, a thousand between frames, until the atlas no longer takes
  // them.
  constexpr int kBatch = 1000;
  char32_t next = 0x4E00;
  bool refused = false;
  for (int batch = 0; batch < 60 && !refused; ++batch, next += kBatch) {
    const std::string text = ideographs(next, kBatch);
    fonts.meet(large, text);
    fonts.meet(semibold, text);
    show("Banco");
    refused = large->FindGlyphNoFallback(static_cast<ImWchar>(next + kBatch - 1)) == nullptr;
  }
  ASSERT_TRUE(refused) << "the atlas filled up";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "no GL error is left behind";

  const int height = fonts.atlas().TexHeight;
  EXPECT_LE(height, gl_side) << "the atlas went back to a height the GL takes";
  EXPECT_EQ(fonts.glyph_atlas().max_height(), height) << "and grows no more";
  const GpuTexture held = read_back(fonts.atlas(), opened.core_profile);
  ASSERT_EQ(held.width, width);
  ASSERT_EQ(held.height, height) << "the GL holds the atlas at that height";
  EXPECT_EQ(std::memcmp(held.texels.data(), fonts.atlas().TexPixelsAlpha8, held.texels.size()), 0)
      << "every texel the fonts draw from is on the GPU";
  EXPECT_NE(large->FindGlyphNoFallback(0x4E00), nullptr) << "a glyph within the height the GL holds stays";
  EXPECT_NE(large->FindGlyphNoFallback('B'), nullptr);

  // More characters: the atlas stays at that height, and what it holds stays on the GPU.
  fonts.meet(large, ideographs(next, kBatch));
  show("Banco");
  EXPECT_EQ(fonts.atlas().TexHeight, height);
  const GpuTexture after = read_back(fonts.atlas(), opened.core_profile);
  ASSERT_EQ(after.height, height);
  EXPECT_EQ(std::memcmp(after.texels.data(), fonts.atlas().TexPixelsAlpha8, after.texels.size()), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vestrel::ui
