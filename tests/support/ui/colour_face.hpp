#pragma once
// A small TrueType face made in memory that draws some glyphs in colour ('COLR' version 0 with a
// one-colour 'CPAL') and others from plain outlines, for the judgement of empty glyphs:
//   U+0041 'A'  a square outline (also the colour glyph's layer)
//   U+2764      a colour glyph: no contours of its own, one colour layer
//   U+200D, U+FE0F  blanks: no contours and no colour layers
#include <vector>

namespace vestrel::test_support {

inline constexpr char32_t kColourFaceOutline = U'A';
inline constexpr char32_t kColourFaceColourGlyph = U'\u2764';

[[nodiscard]] std::vector<unsigned char> colour_test_face();

}  // namespace vestrel::test_support
