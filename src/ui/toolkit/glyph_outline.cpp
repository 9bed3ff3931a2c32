#include "ui/toolkit/glyph_outline.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

namespace vestrel::ui {
namespace {

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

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
  // In font units, without hinting: only whether an outline is there matters.
  if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return EmptyGlyph::NoOutline;
  }
  // A colour face's glyph may be only the frame of layers drawn in colour, which the atlas cannot
  // hold: with no contours of its own it draws nothing here.
  if (face->glyph->outline.n_contours == 0 && FT_HAS_COLOR(face.get())) return EmptyGlyph::FaceUnusable;
  return EmptyGlyph::Blank;
}

}  // namespace vestrel::ui
