#pragma once
// Why a face gave a character a glyph with no pixels, judged from that glyph in the face (its
// outline and colour data) rather than from the pixels: an outline with nothing to fill is a blank
// by design (a space, the Braille blank), not a sign that the face cannot draw, even in a face
// that draws other glyphs in colour.
#include <cstdint>
#include <span>

namespace vestrel::ui {

enum class EmptyGlyph : std::uint8_t {
  Blank,         // an outline with no contours, or none that covers a pixel: kept, with its advance
  NoOutline,     // the face draws this character from no outline: not drawn from this face
  FaceUnusable,  // the face cannot be read, has bitmaps only, or draws this glyph in colour
                 // (colour layers, a colour bitmap, an SVG document): it draws nothing the atlas
                 // can hold
};

// The face at `index` of `face_bytes` (a font file's bytes), for `c`, whose glyph came out empty.
[[nodiscard]] EmptyGlyph why_empty(std::span<const unsigned char> face_bytes, int index, char32_t c);

}  // namespace vestrel::ui
