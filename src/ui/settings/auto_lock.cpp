/*
 * Formats idle-minute counts as labels and draws the auto-lock settings row, whose right-hand
 * control is a combo box listing the fixed choices. settings_row_auto_lock works out the combo's
 * size before drawing anything, because settings_row places a control before it is drawn. The
 * control's lambda then opens the combo and, when it is open, runs auto_lock_choices_popup. Both
 * write a pick through the shared `minutes` and `changed` references. Each widget is published as
 * an accessibility node right after it is drawn, while ImGui's last item is still that widget.
 */
#include "ui/settings/auto_lock.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/settings/settings_layout.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

constexpr float kComboMinWidth = 140.0f;
constexpr float kComboTextSize = 14.0f;

}  // namespace

// Only 0, 1 and 60 get special wording, so 120 becomes "120 minutos", not two hours.
std::string auto_lock_label(std::uint32_t minutes) {
  switch (minutes) {
    case 0:
      return "Nunca";
    case 1:
      return "1 minuto";
    case 60:
      return "1 hora";
    default:
      return std::to_string(minutes) + " minutos";
  }
}

void auto_lock_choices_popup(Ui& ui, std::uint32_t& minutes, bool& changed) {
  for (const std::uint32_t choice : kAutoLockChoices) {
    const std::string label = auto_lock_label(choice);
    const bool selected = minutes == choice;
    // The `choice != minutes` test stops a click on the already selected entry from setting
    // `changed`.
    if (ImGui::Selectable(label.c_str(), selected) && choice != minutes) {
      minutes = choice;
      changed = true;
    }
    // The checked state is read after the possible write, so an entry picked this frame is already
    // published as checked.
    ui.publish(make_node(AccessRole::RadioButton, label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                         ImGui::GetItemID(), true, minutes == choice));
  }
}

void settings_row_auto_lock(Ui& ui, const Palette& palette, std::string_view title, std::string_view subtitle,
                            std::uint32_t& minutes, bool& changed) {
  const std::string current = auto_lock_label(minutes);
  ImFont* font = ui.fonts().get(FontFamily::Proportional, kComboTextSize);
  const ImGuiStyle& style = ImGui::GetStyle();
  // For example, a 60-point label with horizontal padding 4 and a frame height of 20 (room for the
  // arrow) gives 88, which is raised to the 140 floor.
  const float width = std::max(kComboMinWidth, text_size(font, kComboTextSize, current).x + style.FramePadding.x * 2.0f +
                                                   ImGui::GetFrameHeight());
  const float height = kComboTextSize + style.FramePadding.y * 2.0f;
  settings_row(ui, palette, title, subtitle,
               SettingsControl{ImVec2(width, height), [&] {
                                 ImGui::PushFont(font);
                                 ImGui::SetNextItemWidth(width);
                                 // The font is pushed before BeginCombo so both the frame and the
                                 // popup entries use 14 pt; it is popped only after EndCombo.
                                 const bool open = ImGui::BeginCombo("##auto_lock", current.c_str());
                                 // This is published before the popup is drawn, while the last
                                 // item is still the combo's frame.
                                 ui.publish(make_node(AccessRole::Button, current,
                                                      ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()),
                                                      ImGui::GetItemID()));
                                 // EndCombo is called only when BeginCombo returned true, as ImGui
                                 // requires.
                                 if (open) {
                                   auto_lock_choices_popup(ui, minutes, changed);
                                   ImGui::EndCombo();
                                 }
                                 ImGui::PopFont();
                               }});
}

}  // namespace vestrel::ui
