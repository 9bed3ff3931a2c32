#pragma once
// The font atlas's texture as the program manages it: the toolkit builds it once (the fonts'
// metrics, its white pixel and line textures), and every glyph after that is placed into free
// room beside what is there, so adding glyphs costs only their own rows, never a repacking:
//  - each glyph keeps a blank texel on every side, so a font drawn scaled never samples its
//    neighbours;
//  - the texture keeps its width and doubles its height when full, within the side the renderer
//    allows and a fixed memory budget; a glyph that does not fit is refused;
//  - the rows changed since the last upload are tracked, so the renderer uploads only those.
// Texture coordinates of every font's glyphs follow a change of height.
#include <imgui.h>

#include <optional>
#include <vector>

namespace vestrel::ui {

// At most this many texels (bytes, one per texel), whatever the renderer would allow.
inline constexpr long kGlyphAtlasBudgetTexels = 4096L * 4096L;
// The width of the texture when the renderer allows it.
inline constexpr int kGlyphAtlasWidth = 2048;

// Where a placed glyph's pixels are, in texture coordinates.
struct GlyphUv {
  ImVec2 min;
  ImVec2 max;
};

// Rows of the texture to upload again.
struct TextureChange {
  bool whole = false;  // the size changed: upload all of it
  int first_row = 0;   // else rows [first_row, end_row)
  int end_row = 0;
  [[nodiscard]] bool any() const { return whole || end_row > first_row; }
};

class GlyphAtlas {
 public:
  // Takes over `atlas` as the toolkit built it (its width must be the width wanted); its pixels
  // stay the atlas's own (the toolkit frees them).
  explicit GlyphAtlas(ImFontAtlas& atlas);

  // Copies a glyph's coverage (`width` x `height`, rows of `width` bytes) into free room; none
  // when it does not fit within the limits.
  std::optional<GlyphUv> place(int width, int height, const unsigned char* pixels);

  // The largest side the renderer takes; the texture never grows past it.
  void limit_side(int side);
  [[nodiscard]] int max_height() const { return max_height_; }
  [[nodiscard]] int width() const { return atlas_.TexWidth; }
  [[nodiscard]] int height() const { return atlas_.TexHeight; }
  [[nodiscard]] const unsigned char* pixels() const { return atlas_.TexPixelsAlpha8; }

  // What changed since the last call.
  TextureChange take_change();
  // The texture's height goes back to `height` (an upload of a larger one failed): glyphs below it
  // are dropped from their fonts by the caller, and no room below it is used again.
  void shrink_to(int height);

 private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int x = 0;
  };
  bool grow();
  void mark_rows(int first, int end);

  ImFontAtlas& atlas_;
  std::vector<Shelf> shelves_;
  int next_shelf_y_ = 0;  // the first row no shelf uses
  int max_height_ = 0;
  TextureChange change_{true, 0, 0};
};

}  // namespace vestrel::ui
