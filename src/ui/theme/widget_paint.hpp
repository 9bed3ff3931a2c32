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
// One line, no wrapping or elision, centred on `center`.
void centered_text(ImFont* font, float size, ImVec2 center, Color color, std::string_view text);

}  // namespace vestrel::ui
