// The master password screen: the password with its strength meter, the confirmation, and the
// request that creates the vault.
#include <cmath>

#include "ui/mod/desktop_app.hpp"
#include "ui/onboarding/layout.hpp"
#include "ui/onboarding/password_strength.hpp"
#include "ui/onboarding/recovery_kit.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

// The base duration handed to the animation; meter_fraction divides it by the distance the fill
// has to cover when the target changes.
constexpr float kMeterSeconds = 0.2f;

// The meter's fill, moving linearly to `target` in 0.2 s from wherever it is.
float meter_fraction(Ui& ui, float target) {
  const ImGuiID id = ImHashStr("vestrel.strength_meter");
  // The last target persists between frames under the meter's id and is seeded with the first
  // target, so the first frame takes the unchanged branch.
  float& last_target = ui.temp<float>(id, target);
  if (last_target != target) {
    // Reads the fill as shown now by animating toward the old target once more, before the target
    // is switched.
    const float now = ui.animate(id, last_target, kMeterSeconds);
    const float distance = std::fabs(target - now);
    last_target = target;
    // The duration passed is the base divided by the distance still to cover: from a shown 0.5 to
    // a target of 0.75 the distance is 0.25, so 0.2 / 0.25 = 0.8 is passed. A distance of zero
    // keeps the base value and avoids the division.
    return ui.animate(id, target, distance > 0.0f ? kMeterSeconds / distance : kMeterSeconds);
  }
  // An unchanged target keeps animating with the base duration.
  return ui.animate(id, target, kMeterSeconds);
}

}  // namespace

void DesktopApp::show_create_password_screen(Ui& ui, float top_space, const Palette& palette,
                                             SharedUiState& shared) {
  screen_column(ui, top_space, [&] {
    screen_header(ui, palette, "Crie sua senha mestra",
                  "Ela cifra seu cofre neste computador. Ninguém, nem o Vestrel, consegue recuperá-la.");
    // update sets focus_field on every phase change, so the first field takes the keyboard focus
    // once; clearing the flag leaves the focus alone in later frames.
    if (focus_field && column_takes_focus()) {
      focus_next_field();
      focus_field = false;
    }
    text_field(ui, palette, password_input, "Senha mestra (mín. 10 caracteres)", true, kScreenColumnWidth);
    column_space(8.0f);
    const std::string_view password = as_text(password_input);
    const PasswordStrength strength = password_strength(password);
    // The meter and its label appear only once something is typed, so an empty field takes no room
    // for them.
    if (!password.empty()) {
      const Response bar = sense_area(ui.auto_id("strength_bar"), ImVec2(kScreenColumnWidth, 4.0f), false);
      fill_rect(bar.rect, palette.surface_hover, 2.0f);
      const float shown = meter_fraction(ui, strength.fill);
      // The fill's width follows the animated fraction: a shown 0.5 covers half of
      // kScreenColumnWidth.
      const ImRect fill(bar.rect.Min, ImVec2(bar.rect.Min.x + shown * kScreenColumnWidth, bar.rect.Max.y));
      fill_rect(fill, strength_color(strength.fill, palette), 2.0f);
      column_space(2.0f);
      const ImVec2 row = ImGui::GetCursorScreenPos();
      ImFont* font = ui.fonts().get(FontFamily::Proportional, 12.5f);
      const ImVec2 size = text_size(font, 12.5f, strength.label);
      // The label sits at the column's right edge and is centred in an 18-pixel row; the Dummy
      // below reserves that row in the layout.
      const ImVec2 at(row.x + kScreenColumnWidth - size.x, row.y + (18.0f - size.y) / 2.0f);
      ImGui::GetWindowDrawList()->AddText(font, 12.5f, at, to_draw_color(palette.text_faint), strength.label.data(),
                                          strength.label.data() + strength.label.size());
      ui.publish(make_node(AccessRole::Label, strength.label, ImRect(at, at + size), 0));
      ImGui::Dummy(ImVec2(kScreenColumnWidth, 18.0f));
    }
    column_space(6.0f);
    const Response confirm = text_field(ui, palette, confirm_input, "Confirme a senha", true, kScreenColumnWidth);
    // While the confirmation is empty no mismatch text shows, but `equal` is false for any
    // non-empty password, so the button stays disabled.
    const bool equal = as_text(confirm_input) == password;
    if (!confirm_input.empty() && !equal) {
      column_space(4.0f);
      column_label(ui, FontFamily::Proportional, 12.5f, palette.danger, "As senhas não conferem.");
    }
    column_space(12.0f);
    // Both the length of at least 10 and equality must hold; an empty password with an empty
    // confirmation is equal but still too short.
    const bool ready = strength.length >= 10 && equal;
    const bool clicked = primary_button_or_busy(ui, palette, shared.busy, "Criar cofre", ready);
    // Enter submits only in the frame the confirmation field loses focus, and never while a
    // request is already running.
    const bool by_enter = ready && !shared.busy && confirm.lost_focus && enter_pressed();
    if (clicked || by_enter) {
      // kit_saved is reset so the recovery kit screen for the new key starts with its switch off.
      parts_.commands.send(WorkerCommand{WorkerCommand::CreateVault{SecretText(password)}});
      kit_saved = false;
    }
    if (shared.busy) {
      column_space(6.0f);
      column_label(ui, FontFamily::Proportional, 12.5f, palette.text_faint, "Gerando as chaves do cofre…");
    }
    notice_line(ui, shared, palette.danger);
  });
}

}  // namespace vestrel::ui
