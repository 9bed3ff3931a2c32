#include "ui/mod/modal_sheet.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "core/text/utf8.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/shadow.hpp"
#include "ui/theme/widget_paint.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::ui {
namespace {

constexpr const char* kBackdropWindow = "##vestrel_sheet_backdrop";
constexpr const char* kSheetWindow = "##vestrel_sheet";
// Keeps the card off the window's edges when the window is narrow or low.
constexpr float kWindowGap = 8.0f;

// The kind drawn in the last frame that drew a sheet, and that frame's number.
struct SheetMemory {
  int kind = -1;
  int frame = -1;
};

}  // namespace

bool show_modal_sheet(Ui& ui, const Palette& palette, int kind, const SheetContent& content) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  bool keep_open = true;

  // The first frame of a sheet, or of another kind of sheet, measures the content unseen.
  SheetMemory& memory = ui.temp<SheetMemory>(ImGui::GetID(kSheetWindow));
  const bool fresh = memory.kind != kind || memory.frame != g.FrameCount - 1;
  memory.kind = kind;
  memory.frame = g.FrameCount;

  // The backdrop: one window over everything the central area drew, never brought in front of
  // the card by a click. A click on it (press and release on it) closes the sheet.
  constexpr ImGuiWindowFlags kBackdropFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                              ImGuiWindowFlags_NoFocusOnAppearing |
                                              ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;
  ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
  ImGui::SetNextWindowSize(display);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ModalResult modal;
  ImGui::Begin(kBackdropWindow, nullptr, kBackdropFlags);
  ImGuiWindow* backdrop = ImGui::GetCurrentWindow();
  {
    if (backdrop->Appearing) ImGui::BringWindowToDisplayFront(backdrop);
    ImGui::SetCursorScreenPos(ImVec2(0.0f, 0.0f));
    modal.backdrop = sense_area(ImGui::GetID("##backdrop"), display, true);
  }
  ImGui::End();

  // The card: a fixed width, its height fitted to the content, centred in the window.
  const float content_width = std::clamp(display.x - 2.0f * (kSheetMargin + kWindowGap), 0.0f, kSheetMaxContentWidth);
  const float width = content_width + 2.0f * kSheetMargin;
  const float max_height = std::max(2.0f * kSheetMargin, display.y - 2.0f * kWindowGap);
  if (fresh) {
    // Begin counts this down once before it decides, so 2 hides exactly this frame.
    if (ImGuiWindow* previous = ImGui::FindWindowByName(kSheetWindow)) previous->HiddenFramesCannotSkipItems = 2;
  }
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, max_height));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kSheetMargin, kSheetMargin));
  constexpr ImGuiWindowFlags kSheetFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                           ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::Begin(kSheetWindow, nullptr, kSheetFlags);
  ImGui::PopStyleVar(3);
  ImRect covered;  // none until the card is drawn
  {
    ImGuiWindow* sheet = ImGui::GetCurrentWindow();
    // A card that appears takes the keyboard focus (and with it any active field of the central
    // area), in front of the backdrop.
    if (sheet->Appearing) ImGui::FocusWindow(sheet);
    const ImRect card(sheet->Pos, sheet->Pos + sheet->Size);
    ImDrawList* draw = sheet->DrawList;
    // What the card's opaque fill covers.
    if (palette.bg.a == 255) covered = covered_by_fill(card, kSheetCornerRadius);
    draw->PushClipRectFullScreen();
    draw_shadow(draw, card, kSheetCornerRadius, kSheetShadowOffset, kSheetShadowBlur,
                static_cast<float>(sheet_shadow_color(palette).a) / 255.0f, covered);
    draw->PopClipRect();
    // The window clips what is drawn in it half its padding inside its sides; the card is the
    // window's whole frame, its rounded corners and stroke included.
    draw->PushClipRect(card.Min, card.Max);
    fill_rect(card, palette.bg, kSheetCornerRadius);
    stroke_rect_inside(card, palette.border, kSheetCornerRadius);
    draw->PopClipRect();

    ImGui::PushItemWidth(content_width);
    content(keep_open);
    ImGui::PopItemWidth();
    // The card keeps its width whatever the content reports.
    sheet->DC.CursorMaxPos.x = std::max(sheet->DC.CursorMaxPos.x, sheet->DC.CursorStartPos.x + content_width);
  }
  // The dimming, drawn now that the card's place is known: the card, opaque and above it, hides
  // the part it covers, so the dimming leaves that out (all of the window is dimmed while the card
  // is measured unseen).
  const bool card_shown = !ImGui::GetCurrentWindow()->Hidden;
  ImGui::End();
  ImDrawList* dim = backdrop->DrawList;
  const ImU32 dim_color = to_draw_color(sheet_backdrop_color(palette));
  dim->PushClipRectFullScreen();
  if (card_shown && covered.GetWidth() > 0.0f && covered.GetHeight() > 0.0f) {
    fill_rect_around(dim, ImRect(ImVec2(0.0f, 0.0f), display), covered, dim_color);
  } else {
    dim->AddRectFilled(ImVec2(0.0f, 0.0f), display, dim_color);
  }
  dim->PopClipRect();

  modal.topmost = ImGui::GetTopMostPopupModal() == nullptr;
  modal.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  if (close_requested(modal)) keep_open = false;
  return keep_open;
}

bool sheet_header(Ui& ui, const Palette& palette, std::string_view title) {
  constexpr float kTitleSize = 17.0f;
  constexpr char32_t kCloseGlyph = 0xE4F6;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImFont* font = ui.fonts().get(FontFamily::Semibold, kTitleSize);
  const ImVec2 start = window->DC.CursorPos;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 title_size = text_size(font, kTitleSize, title);
  const float row_height = std::max(title_size.y, kIconButtonSize);
  const ImVec2 title_pos(start.x, std::floor(start.y + (row_height - title_size.y) * 0.5f));
  window->DrawList->AddText(font, kTitleSize, title_pos, to_draw_color(palette.text), title.data(),
                            title.data() + title.size());
  ui.publish(make_node(AccessRole::Label, title, ImRect(title_pos, title_pos + title_size), 0));
  // The close button closes the row: its place ends the line.
  std::string glyph;
  append_utf8(glyph, kCloseGlyph);
  window->DC.CursorPos =
      ImVec2(start.x + std::max(0.0f, width - kIconButtonSize), start.y + (row_height - kIconButtonSize) * 0.5f);
  return icon_button(ui, palette, glyph, kSheetCloseTooltip).clicked;
}

}  // namespace vestrel::ui
