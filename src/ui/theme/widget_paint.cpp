/*
 * Reserves and senses widget areas through the toolkit's internal item API, and paints simple
 * shapes and text on the current window's draw list. sense_area advances the layout by its size,
 * while sense_rect only registers a rectangle inside space already reserved. Both report click,
 * hover, hold and focus in a Response. When the toolkit clips the item, only the id and rect are
 * set. The painting helpers draw nothing for a fully transparent colour.
 */
#include "ui/theme/widget_paint.hpp"

#include <cfloat>
#include <cmath>

namespace vestrel::ui {

Response sense_area(ImGuiID id, ImVec2 size, bool interactive) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect rect(window->DC.CursorPos, window->DC.CursorPos + size);
  // The space is taken before ItemAdd, so the layout advances even when the item is clipped.
  ImGui::ItemSize(size);
  Response r;
  r.id = id;
  r.rect = rect;
  if (!interactive) {
    // These flags keep the item out of clicks, keyboard navigation and tabbing. AllowWhenDisabled
    // below is what lets hover still be reported for it.
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled | ImGuiItemFlags_NoNav | ImGuiItemFlags_NoTabStop, true);
    ImGui::ItemAdd(rect, id);
    r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::PopItemFlag();
    return r;
  }
  // ItemAdd returns false for a clipped item; the response then carries only the id and rect.
  if (!ImGui::ItemAdd(rect, id)) return r;
  r.clicked = ImGui::ButtonBehavior(rect, id, &r.hovered, &r.held);
  r.has_focus = ImGui::GetFocusID() == id;
  return r;
}

Response sense_rect(ImGuiID id, const ImRect& rect) {
  Response r;
  r.id = id;
  r.rect = rect;
  if (!ImGui::ItemAdd(rect, id)) return r;
  r.clicked = ImGui::ButtonBehavior(rect, id, &r.hovered, &r.held);
  r.has_focus = ImGui::GetFocusID() == id;
  return r;
}

void fill_rect(const ImRect& rect, Color fill, float radius) {
  if (fill.a == 0) return;
  ImGui::GetWindowDrawList()->AddRectFilled(rect.Min, rect.Max, to_draw_color(fill), radius);
}

void stroke_rect_inside(const ImRect& rect, Color stroke, float radius, float width) {
  if (stroke.a == 0 || width <= 0.0f) return;
  // The stroke is centred half its width inside the edge, with the radius shrunk to match. A
  // 2-pixel stroke with radius 8 is drawn 1 pixel in with radius 7, so its outer edge meets the
  // rectangle's outline.
  const float half = width * 0.5f;
  ImGui::GetWindowDrawList()->AddRect(rect.Min + ImVec2(half, half), rect.Max - ImVec2(half, half),
                                      to_draw_color(stroke), std::fmax(0.0f, radius - half), 0, width);
}

ImVec2 text_size(ImFont* font, float size, std::string_view text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void add_space(float points) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += points;
  // Raising CursorMaxPos makes the window's content size include the added space, as an item
  // would.
  window->DC.CursorMaxPos.y = std::fmax(window->DC.CursorMaxPos.y, window->DC.CursorPos.y);
}

void centered_text(ImFont* font, float size, ImVec2 center, Color color, std::string_view text) {
  const ImVec2 extent = text_size(font, size, text);
  // Flooring puts the text's top left on a whole pixel.
  const ImVec2 pos(std::floor(center.x - extent.x * 0.5f), std::floor(center.y - extent.y * 0.5f));
  ImGui::GetWindowDrawList()->AddText(font, size, pos, to_draw_color(color), text.data(), text.data() + text.size());
}

}  // namespace vestrel::ui
