/*
 * Packs glyph coverage into the free rows of the toolkit's already-built alpha texture on shelves.
 * rows_in_use finds where the toolkit's own content ends, and shelves open from there downward;
 * the texture doubles in height when no shelf fits. Each change of height rescales every stored v
 * coordinate and the per-texel scale, so placed glyphs keep pointing at the same texels. Changed
 * rows accumulate in change_ until take_change hands them over and resets them.
 */
#include "ui/toolkit/glyph_atlas.hpp"

#include <algorithm>
#include <cstring>

namespace vestrel::ui {
namespace {

// The blank texels kept around every glyph.
constexpr int kBorder = 1;

// The rows the toolkit's own build used (its glyphs and custom rectangles).
int rows_in_use(const ImFontAtlas& atlas) {
  // The highest v any glyph reaches, turned into rows with rounding: V1 of 0.25 on a 512-row
  // texture gives 128.
  float v = 0.0f;
  for (const ImFont* font : atlas.Fonts) {
    for (const ImFontGlyph& g : font->Glyphs) v = std::max(v, g.V1);
  }
  int rows = static_cast<int>(v * static_cast<float>(atlas.TexHeight) + 0.5f);
  for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
    // Packed custom rectangles may lie below every glyph, so their bottoms count too.
    if (r.IsPacked()) rows = std::max(rows, r.Y + r.Height);
  }
  // One spare row separates the toolkit's content from the first shelf, capped at the texture's
  // height.
  return std::min(rows + 1, atlas.TexHeight);
}

// Texture coordinates along y follow a change of height (powers of two, so exactly).
void rescale_v(ImFontAtlas& atlas, float factor) {
  for (ImFont* font : atlas.Fonts) {
    for (ImFontGlyph& g : font->Glyphs) {
      g.V0 *= factor;
      g.V1 *= factor;
    }
  }
  atlas.TexUvWhitePixel.y *= factor;
  for (ImVec4& line : atlas.TexUvLines) {
    line.y *= factor;
    line.w *= factor;
  }
  // This runs after TexHeight has changed, so the scale matches the new height.
  atlas.TexUvScale.y = 1.0f / static_cast<float>(atlas.TexHeight);
}

}  // namespace

GlyphAtlas::GlyphAtlas(ImFontAtlas& atlas) : atlas_(atlas) {
  next_shelf_y_ = rows_in_use(atlas_);
  // A huge side leaves the texel budget as the only limit until a real side is given.
  limit_side(1 << 30);
}

void GlyphAtlas::limit_side(int side) {
  const long by_budget = kGlyphAtlasBudgetTexels / std::max(atlas_.TexWidth, 1);
  // With width 2048, side 3000 and height 512: by_budget is 8192, so max_height_ is 3000, and
  // doubling below stops at 2048.
  max_height_ = static_cast<int>(std::min<long>(side, by_budget));
  // The height a texture may grow to: a power of two, never below what it has.
  int allowed = atlas_.TexHeight;
  while (static_cast<long>(allowed) * 2 <= max_height_) allowed *= 2;
  // A side below the current height still yields the current height, so grow refuses.
  max_height_ = std::max(allowed, atlas_.TexHeight);
}

bool GlyphAtlas::grow() {
  const int old_height = atlas_.TexHeight;
  const int new_height = old_height * 2;
  if (new_height > max_height_ || atlas_.TexPixelsAlpha8 == nullptr) return false;
  const auto width = static_cast<std::size_t>(atlas_.TexWidth);
  auto* grown = static_cast<unsigned char*>(IM_ALLOC(width * static_cast<std::size_t>(new_height)));
  if (grown == nullptr) return false;
  std::memcpy(grown, atlas_.TexPixelsAlpha8, width * static_cast<std::size_t>(old_height));
  // New rows start at zero, so glyphs placed there get blank borders.
  std::memset(grown + width * static_cast<std::size_t>(old_height), 0, width * static_cast<std::size_t>(new_height - old_height));
  IM_FREE(atlas_.TexPixelsAlpha8);
  atlas_.TexPixelsAlpha8 = grown;
  atlas_.TexHeight = new_height;
  // Halving v keeps every glyph on its rows now that the texture is twice as tall.
  rescale_v(atlas_, static_cast<float>(old_height) / static_cast<float>(new_height));
  change_.whole = true;
  return true;
}

std::optional<GlyphUv> GlyphAtlas::place(int width, int height, const unsigned char* pixels) {
  const int cell_width = width + 2 * kBorder;
  const int cell_height = height + 2 * kBorder;
  if (width <= 0 || height <= 0 || cell_width > atlas_.TexWidth || atlas_.TexPixelsAlpha8 == nullptr) {
    return std::nullopt;
  }
  // The lowest shelf that is tall enough and not more than a third taller, with room left.
  Shelf* shelf = nullptr;
  for (Shelf& s : shelves_) {
    // At most a third taller than the cell: a 12-row cell takes shelves of 12 to 16 rows, which
    // limits wasted rows.
    if (s.height >= cell_height && s.height * 3 <= cell_height * 4 && s.x + cell_width <= atlas_.TexWidth) {
      shelf = &s;
      break;
    }
  }
  if (shelf == nullptr) {
    while (next_shelf_y_ + cell_height > atlas_.TexHeight) {
      if (!grow()) break;
    }
    // The loop may stop because grow refused, so whether the shelf fits is checked again.
    if (next_shelf_y_ + cell_height <= atlas_.TexHeight) {
      shelves_.push_back({next_shelf_y_, cell_height, 0});
      next_shelf_y_ += cell_height;
      shelf = &shelves_.back();
    }
  }
  if (shelf == nullptr) {
    // Full: any shelf it fits in, however tall.
    for (Shelf& s : shelves_) {
      if (s.height >= cell_height && s.x + cell_width <= atlas_.TexWidth) {
        shelf = &s;
        break;
      }
    }
  }
  if (shelf == nullptr) return std::nullopt;
  const int x = shelf->x + kBorder;
  const int y = shelf->y + kBorder;
  shelf->x += cell_width;
  const auto stride = static_cast<std::size_t>(atlas_.TexWidth);
  for (int row = 0; row < height; ++row) {
    std::memcpy(atlas_.TexPixelsAlpha8 + static_cast<std::size_t>(y + row) * stride + static_cast<std::size_t>(x),
                pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(width), static_cast<std::size_t>(width));
  }
  mark_rows(y, y + height);
  const float w = static_cast<float>(atlas_.TexWidth);
  const float h = static_cast<float>(atlas_.TexHeight);
  // Coordinates use the current height, which grow may have just changed.
  return GlyphUv{ImVec2(static_cast<float>(x) / w, static_cast<float>(y) / h),
                 ImVec2(static_cast<float>(x + width) / w, static_cast<float>(y + height) / h)};
}

void GlyphAtlas::mark_rows(int first, int end) {
  // An empty range is replaced, not merged, so a reset range is not stretched to row 0: marking
  // 40..52 and then 10..20 gives 10..52.
  if (change_.end_row <= change_.first_row) {
    change_.first_row = first;
    change_.end_row = end;
  } else {
    change_.first_row = std::min(change_.first_row, first);
    change_.end_row = std::max(change_.end_row, end);
  }
}

TextureChange GlyphAtlas::take_change() {
  TextureChange taken = change_;
  change_ = {};
  return taken;
}

void GlyphAtlas::shrink_to(int height) {
  // Only a strictly smaller, positive height is taken.
  if (height >= atlas_.TexHeight || height <= 0) return;
  const int old_height = atlas_.TexHeight;
  atlas_.TexHeight = height;
  rescale_v(atlas_, static_cast<float>(old_height) / static_cast<float>(height));
  // The memory stays; only the rows above `height` are used from now on.
  max_height_ = height;
  for (Shelf& s : shelves_) {
    // Cells are at least three texels wide, so a shelf crossing the new height becomes full;
    // shelves wholly inside stay usable.
    if (s.y + s.height > height) s.x = atlas_.TexWidth;
  }
  // With max_height_ equal to height, no new shelf can open.
  next_shelf_y_ = height;
  change_ = {true, 0, 0};
}

}  // namespace vestrel::ui
