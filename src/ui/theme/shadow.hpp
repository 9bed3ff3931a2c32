#pragma once
// Soft shadows under cards and pills, and the dimming around a card.
#include <imgui.h>
#include <imgui_internal.h>

namespace vestrel::ui {

// A blurred black shadow of a rounded rectangle: `rect` moved by `offset`, its edge spread over
// a band `blur` wide centred on it, reaching `alpha` (0..1) inside. Drawn on `draw` as stacked
// translucent rounded rectangles; the caller sets the clip rectangle (a shadow leaves its window).
// `covered`, when not empty, is a part the caller fills opaquely right after (a card under its
// content, see covered_by_fill): the layers leave it out, which looks the same and spares the
// pixels.
void draw_shadow(ImDrawList* draw, const ImRect& rect, float radius, ImVec2 offset, float blur, float alpha,
                 const ImRect& covered = ImRect());
// The part of a rounded rectangle its fill surely covers: `rect` inset far enough that its corners
// lie a pixel or more inside the rounded corners and the anti-aliased edge.
[[nodiscard]] ImRect covered_by_fill(const ImRect& rect, float radius);
// Fills `rect` (square corners) in `color`, leaving out `hole` (inside `rect`).
void fill_rect_around(ImDrawList* draw, const ImRect& rect, const ImRect& hole, ImU32 color);

}  // namespace vestrel::ui
