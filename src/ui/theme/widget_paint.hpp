#pragma once
// Small helpers the widgets share: reserving and sensing an area, painting with premultiplied
// colours, and centred single-line text.
#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "ui/theme/color.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/response.hpp"

namespace vestrel::ui {

class Ui;

// Reserves `size` at the layout position and senses it under `id`. With `interactive` false it
// only senses hover (no clicks, no keyboard focus).
Response sense_area(ImGuiID id, ImVec2 size, bool interactive);
// Senses an already placed rectangle (part of a larger reserved area).
Response sense_rect(ImGuiID id, const ImRect& rect);

void fill_rect(const ImRect& rect, Color fill, float radius);
// A stroke lying inside the rectangle's edge.
void stroke_rect_inside(const ImRect& rect, Color stroke, float radius, float width = 1.0f);
ImVec2 text_size(ImFont* font, float size, std::string_view text);
// Vertical space below the last item, without the item spacing a placeholder item would add.
void add_space(float points);
// A blurred black shadow of a rounded rectangle: `rect` moved by `offset`, its edge spread over
// a band `blur` wide centred on it, reaching `alpha` (0..1) inside. Drawn on `draw` as stacked
// translucent rounded rectangles; the caller sets the clip rectangle (a shadow leaves its window).
// `covered`, when not empty, is a part of the window the caller fills opaquely right after (a
// card under its content, see covered_by_fill): the layers leave it out, which looks the same and
// spares the pixels.
void draw_shadow(ImDrawList* draw, const ImRect& rect, float radius, ImVec2 offset, float blur, float alpha,
                 const ImRect& covered = ImRect());
// The part of a rounded rectangle its fill surely covers: `rect` inset far enough that its corners
// lie a pixel or more inside the rounded corners and the anti-aliased edge.
[[nodiscard]] ImRect covered_by_fill(const ImRect& rect, float radius);
// Fills `rect` (square corners) in `color`, leaving out `hole` (inside `rect`).
void fill_rect_around(ImDrawList* draw, const ImRect& rect, const ImRect& hole, ImU32 color);
// One line, no wrapping or elision, centred on `center`.
void centered_text(ImFont* font, float size, ImVec2 center, Color color, std::string_view text);

}  // namespace vestrel::ui
