#pragma once
// Why a face gave a character a glyph with no pixels, judged from the face itself (its outline)
// rather than from the pixels: an outline with nothing to fill is a blank by design (a space, the
// Braille blank, a Hangul filler), not a sign that the face cannot draw.
#include <cstdint>
#include <span>

namespace vestrel::ui {

enum class EmptyGlyph : std::uint8_t {
  Blank,         // an outline with no contours, or none that covers a pixel: kept, with its advance
  NoOutline,     // the face draws this character from no outline: not drawn from this face
  FaceUnusable,  // the face cannot be read, or draws in colour only (bitmaps or colour layers): it
                 // draws nothing the atlas can hold
};

// The face at `index` of `face_bytes` (a font file's bytes), for `c`, whose glyph came out empty.
[[nodiscard]] EmptyGlyph why_empty(std::span<const unsigned char> face_bytes, int index, char32_t c);

}  // namespace vestrel::ui
