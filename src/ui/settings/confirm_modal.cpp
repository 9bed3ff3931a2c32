/*
 * Draws a confirmation as two borderless top-level windows, in order. First comes a dimming
 * backdrop over the whole display, whose only item is a sensing area. Then comes a centred,
 * auto-resizing frame that runs `content` at a fixed width. Each is brought to the display front
 * as it begins, so the frame ends up above the backdrop and both sit above the page. After both
 * windows are drawn, the backdrop's response and the popup state go to close_requested, unless
 * `content` already set `close`.
 */
#include "ui/settings/confirm_modal.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/theme/buttons.hpp"
#include "ui/theme/color.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {

void settings_confirm_modal(Ui& ui, const Palette& palette, float content_width, bool& close,
                            const std::function<void()>& content) {
  (void)ui;
  const ImGuiIO& io = ImGui::GetIO();
  constexpr ImGuiWindowFlags kCommon =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
  ModalResult modal;
  // This is recorded before either window begins and is handed to close_requested along with the
  // backdrop's response.
  modal.popup_open = GImGui->OpenPopupStack.Size > 0;

  // The backdrop: one invisible button over the whole window.
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  // The alpha works out to 150/255, about 0.59, in the dark palette and 70/255, about 0.27, in the
  // light one.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, (palette.dark ? 150.0f : 70.0f) / 255.0f));
  ImGui::Begin("##settings_confirm_backdrop", nullptr, kCommon | ImGuiWindowFlags_NoScrollWithMouse);
  // The backdrop is raised every frame so it covers the page even after a page window was focused.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // A click is a press and a release on the backdrop, as on a button: a press that ends on the
  // dialog closes nothing.
  modal.backdrop = sense_area(ImGui::GetID("##backdrop"), io.DisplaySize, true);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);

  // A pivot of (0.5, 0.5) with ImGuiCond_Always puts the frame's centre at the display centre
  // every frame, so it stays centred as auto-resize changes its size.
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20.0f, 20.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14.0f);
  // A vertical spacing of zero lets the content control its own gaps, while 8 points separate
  // items placed on one line.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_draw_color(palette.bg));
  ImGui::PushStyleColor(ImGuiCol_Border, to_draw_color(palette.border));
  ImGui::Begin("##settings_confirm", nullptr, kCommon | ImGuiWindowFlags_AlwaysAutoResize);
  // Begin has already captured the fill and border colours, so they are popped here and `content`
  // draws with the outer colours.
  ImGui::PopStyleColor(2);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // With margins of 20, a content width of 300 makes the frame at least 340 wide, and text wraps
  // at 300.
  ImGui::Dummy(ImVec2(content_width, 0.0f));  // the fixed width, whatever the content
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + content_width);
  content();
  ImGui::PopTextWrapPos();
  ImGui::End();
  ImGui::PopStyleVar(4);

  // This runs only once both windows have ended, and a `close` already set by `content` is left as
  // it is.
  if (!close) close = close_requested(modal);
}

}  // namespace vestrel::ui
