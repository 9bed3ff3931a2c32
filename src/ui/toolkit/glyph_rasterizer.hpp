#pragma once
// Glyphs rasterized by the toolkit's own FreeType builder, one batch of characters per font,
// with the font's real sources (its face, the icon fonts, faces taken for other scripts), so
// they look exactly as the toolkit would bake them; the caller places them in the atlas.
#include <imgui.h>

#include <span>
#include <vector>

namespace vestrel::ui {

// One source of a font, in the order the toolkit merges them: the first that has a character
// gives its glyph.
struct GlyphSource {
  std::span<const unsigned char> bytes;  // empty: the toolkit's built-in face
  int index = 0;                         // the face's index in a collection
  bool square_advance = false;           // icons keep an advance of the font's size
};

struct GlyphRequest {
  float pixel_size = 0.0f;  // a whole size: the toolkit bakes whole pixel sizes
  std::vector<GlyphSource> sources;
  std::vector<char32_t> chars;  // ascending
};

struct RasterGlyph {
  char32_t codepoint = 0;
  ImVec4 quad;  // where it sits relative to the pen: x0, y0, x1, y1
  float advance = 0.0f;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width x height coverage; empty for a blank glyph
};

// The glyphs of each request (those its sources have), in the requests' order.
[[nodiscard]] std::vector<std::vector<RasterGlyph>> rasterize_glyphs(std::span<const GlyphRequest> requests);

// The toolkit's configuration of a source at `pixel_size`.
[[nodiscard]] ImFontConfig glyph_config(float pixel_size);

}  // namespace vestrel::ui
