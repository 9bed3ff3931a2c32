#include "ui/toolkit/glyph_rasterizer.hpp"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vestrel::ui {

ImFontConfig glyph_config(float pixel_size) {
  ImFontConfig config;
  config.SizePixels = pixel_size;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  return config;
}

namespace {

// Adds a source to the atlas as ImFontAtlas::AddFont does, but without the copy of the face's
// bytes it makes of bytes it does not own: they are mapped files or the program's static data,
// kept longer than the atlas.
void add_source(ImFontAtlas& atlas, const GlyphSource& source, ImFontConfig config, const ImWchar* ranges) {
  config.GlyphRanges = ranges;
  if (source.bytes.empty()) {
    atlas.AddFontDefault(&config);
    return;
  }
  config.FontData = const_cast<unsigned char*>(source.bytes.data());
  config.FontDataSize = static_cast<int>(source.bytes.size());
  config.FontDataOwnedByAtlas = false;
  config.FontNo = source.index;
  if (!config.MergeMode) atlas.Fonts.push_back(IM_NEW(ImFont));
  config.DstFont = atlas.Fonts.back();
  if (config.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) config.DstFont->EllipsisChar = config.EllipsisChar;
  atlas.ConfigData.push_back(config);
  ImFontAtlasUpdateConfigDataPointers(&atlas);
  atlas.TexReady = false;
}

// The zero-ended ranges of `chars` (ascending).
std::vector<ImWchar> ranges_of(const std::vector<char32_t>& chars) {
  std::vector<ImWchar> ranges;
  for (const char32_t c : chars) {
    if (!ranges.empty() && ranges.back() + 1 == static_cast<ImWchar>(c)) {
      ranges.back() = static_cast<ImWchar>(c);
    } else {
      ranges.push_back(static_cast<ImWchar>(c));
      ranges.push_back(static_cast<ImWchar>(c));
    }
  }
  ranges.push_back(0);
  return ranges;
}

}  // namespace

std::vector<std::vector<RasterGlyph>> rasterize_glyphs(std::span<const GlyphRequest> requests) {
  std::vector<std::vector<RasterGlyph>> out(requests.size());
  // The space always: the toolkit sets a font up only when its first source gives it a glyph,
  // and the characters may all come from a later source.
  std::vector<std::vector<ImWchar>> ranges;
  ranges.reserve(requests.size());
  for (const GlyphRequest& request : requests) {
    std::vector<char32_t> wanted = request.chars;
    if (!std::binary_search(wanted.begin(), wanted.end(), U' ')) wanted.insert(wanted.begin(), U' ');
    ranges.push_back(ranges_of(wanted));
  }
  ImFontAtlas scratch;
  scratch.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  scratch.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  scratch.Flags |= ImFontAtlasFlags_NoMouseCursors | ImFontAtlasFlags_NoBakedLines;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    bool first = true;
    for (const GlyphSource& source : requests[i].sources) {
      ImFontConfig config = glyph_config(requests[i].pixel_size);
      config.MergeMode = !first;
      if (source.square_advance) config.GlyphMinAdvanceX = requests[i].pixel_size;
      add_source(scratch, source, config, ranges[i].data());
      first = false;
    }
    if (first) return out;  // a request without sources: nothing lines up with the fonts
  }
  if (!scratch.Build() || scratch.TexPixelsAlpha8 == nullptr) return out;
  const unsigned char* pixels = scratch.TexPixelsAlpha8;
  for (std::size_t i = 0; i < requests.size() && i < static_cast<std::size_t>(scratch.Fonts.Size); ++i) {
    const std::vector<char32_t>& chars = requests[i].chars;
    for (const ImFontGlyph& g : scratch.Fonts[static_cast<int>(i)]->Glyphs) {
      // The space given for the set-up, and the tab the toolkit makes of it, unless asked for.
      if (!std::binary_search(chars.begin(), chars.end(), static_cast<char32_t>(g.Codepoint))) continue;
      RasterGlyph glyph;
      glyph.codepoint = g.Codepoint;
      glyph.quad = ImVec4(g.X0, g.Y0, g.X1, g.Y1);
      glyph.advance = g.AdvanceX;
      if (g.Visible) {
        const int x = static_cast<int>(std::lround(g.U0 * static_cast<float>(scratch.TexWidth)));
        const int y = static_cast<int>(std::lround(g.V0 * static_cast<float>(scratch.TexHeight)));
        glyph.width = static_cast<int>(std::lround((g.U1 - g.U0) * static_cast<float>(scratch.TexWidth)));
        glyph.height = static_cast<int>(std::lround((g.V1 - g.V0) * static_cast<float>(scratch.TexHeight)));
        glyph.pixels.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
        for (int row = 0; row < glyph.height; ++row) {
          std::memcpy(glyph.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width),
                      pixels + static_cast<std::size_t>(y + row) * static_cast<std::size_t>(scratch.TexWidth) +
                          static_cast<std::size_t>(x),
                      static_cast<std::size_t>(glyph.width));
        }
        const bool blank = std::all_of(glyph.pixels.begin(), glyph.pixels.end(), [](unsigned char p) { return p == 0; });
        if (blank) {
          glyph.pixels.clear();
          glyph.width = glyph.height = 0;
        }
      }
      out[i].push_back(std::move(glyph));
    }
  }
  return out;
}

}  // namespace vestrel::ui
