#include "ui/toolkit/glyph_outline.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H

#include <memory>

namespace vestrel::ui {
namespace {

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Whether the face draws `glyph` as a picture in colour, which the atlas cannot hold: colour
// layers ('COLR' version 0 or 1), a colour bitmap or an SVG document of that glyph. Asked of the
// glyph, not the face: a colour face's other glyphs may be plain outlines or blanks.
bool drawn_in_colour(FT_Face face, FT_UInt glyph) {
  if (!FT_HAS_COLOR(face)) return false;
  FT_LayerIterator layers{};
  FT_UInt layer_glyph = 0;
  FT_UInt colour_index = 0;
  if (FT_Get_Color_Glyph_Layer(face, glyph, &layer_glyph, &colour_index, &layers) != 0) return true;
  FT_OpaquePaint paint{nullptr, 1};
  if (FT_Get_Color_Glyph_Paint(face, glyph, FT_COLOR_NO_ROOT_TRANSFORM, &paint) != 0) return true;
  // Bitmaps and SVG documents are found by loading the glyph in colour, at a size the face has.
  const FT_Error sized = FT_HAS_FIXED_SIZES(face) ? FT_Select_Size(face, 0) : FT_Set_Pixel_Sizes(face, 0, 32);
  if (sized != 0 || FT_Load_Glyph(face, glyph, FT_LOAD_COLOR) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  return slot->format == FT_GLYPH_FORMAT_SVG ||
         (slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA);
}

}  // namespace

EmptyGlyph why_empty(std::span<const unsigned char> face_bytes, int index, char32_t c) {
  if (face_bytes.empty()) return EmptyGlyph::FaceUnusable;
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) return EmptyGlyph::FaceUnusable;
  const std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(raw_library);
  FT_Face raw_face = nullptr;
  if (FT_New_Memory_Face(library.get(), face_bytes.data(), static_cast<FT_Long>(face_bytes.size()), index, &raw_face) !=
      0) {
    return EmptyGlyph::FaceUnusable;
  }
  const std::unique_ptr<FT_FaceRec_, FaceCloser> face(raw_face);
  if (!FT_IS_SCALABLE(face.get())) return EmptyGlyph::FaceUnusable;  // bitmaps only
  const FT_UInt glyph = FT_Get_Char_Index(face.get(), c);
  if (glyph == 0) return EmptyGlyph::NoOutline;
  if (drawn_in_colour(face.get(), glyph)) return EmptyGlyph::FaceUnusable;
  // In font units, without hinting: only whether an outline is there matters.
  if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return EmptyGlyph::NoOutline;
  }
  return EmptyGlyph::Blank;
}

}  // namespace vestrel::ui
