#pragma once
// The font atlas's texture on the GPU, one byte a texel: uploaded whole when its size changes,
// else only the rows glyphs were added to. A failed upload (the GL reports an error, say out of
// memory) sends the atlas back to the last height the GPU took, so glyphs past it draw as the
// missing-glyph box rather than every widget drawing from a texture that is not there.
#include "ui/toolkit/fonts.hpp"

namespace vestrel::ui {

class FontTexture {
 public:
  // `core_profile`: OpenGL 3.3 core (a red texture read as alpha), else OpenGL 2.1 (an alpha
  // texture).
  explicit FontTexture(bool core_profile) : core_profile_(core_profile) {}

  // Brings the renderer's texture up to date; it takes over the texture the renderer made for the
  // atlas (the atlas's texture id), once the renderer has made it.
  void sync(Fonts& fonts);

 private:
  [[nodiscard]] bool upload_whole(const ImFontAtlas& atlas, int height) const;
  [[nodiscard]] bool upload_rows(const ImFontAtlas& atlas, int first, int end) const;

  bool core_profile_;
  unsigned int texture_ = 0;
  int uploaded_width_ = 0;
  int uploaded_height_ = 0;
};

}  // namespace vestrel::ui
