#include "ui/shell/font_texture.hpp"

#include <SDL3/SDL_opengl.h>

#include <cstdint>

namespace vestrel::ui {
namespace {

bool no_gl_error() {
  bool ok = true;
  while (glGetError() != GL_NO_ERROR) ok = false;
  return ok;
}

}  // namespace

bool FontTexture::upload_whole(const ImFontAtlas& atlas, int height) const {
  (void)no_gl_error();  // an error left by someone else is not ours
  if (core_profile_) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.TexWidth, height, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.TexPixelsAlpha8);
    // Read as white with the coverage as alpha, as the renderer's shader expects of its texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, atlas.TexWidth, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas.TexPixelsAlpha8);
  }
  return no_gl_error();
}

bool FontTexture::upload_rows(const ImFontAtlas& atlas, int first, int end) const {
  (void)no_gl_error();
  const auto offset = static_cast<std::size_t>(first) * static_cast<std::size_t>(atlas.TexWidth);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, atlas.TexWidth, end - first, core_profile_ ? GL_RED : GL_ALPHA,
                  GL_UNSIGNED_BYTE, atlas.TexPixelsAlpha8 + offset);
  return no_gl_error();
}

void FontTexture::sync(Fonts& fonts) {
  ImFontAtlas& atlas = fonts.atlas();
  const auto texture = static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(atlas.TexID));
  if (texture == 0 || atlas.TexPixelsAlpha8 == nullptr) return;  // the renderer makes it in its first new frame
  // The renderer made its texture from a four-byte copy of the atlas, which is not needed again.
  if (atlas.TexPixelsRGBA32 != nullptr) {
    IM_FREE(atlas.TexPixelsRGBA32);
    atlas.TexPixelsRGBA32 = nullptr;
  }
  const TextureChange change = fonts.take_texture_change();
  const bool adopted = texture == texture_;
  if (adopted && !change.any()) return;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  const bool whole = !adopted || change.whole || uploaded_width_ != atlas.TexWidth || uploaded_height_ != atlas.TexHeight;
  bool ok = whole ? upload_whole(atlas, atlas.TexHeight) : upload_rows(atlas, change.first_row, change.end_row);
  if (ok) {
    texture_ = texture;
    uploaded_width_ = atlas.TexWidth;
    uploaded_height_ = atlas.TexHeight;
  } else if (adopted && uploaded_width_ == atlas.TexWidth && uploaded_height_ < atlas.TexHeight) {
    // A taller texture was refused: the atlas goes back to the height the GPU holds, with the
    // rows added since its last upload.
    fonts.texture_upload_failed(uploaded_height_);
    (void)fonts.take_texture_change();
    ok = upload_whole(atlas, atlas.TexHeight);
  }
  if (!ok) {
    // Nothing else to fall back to: the next change uploads the whole texture again.
    uploaded_height_ = 0;
    texture_ = 0;
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

}  // namespace vestrel::ui
