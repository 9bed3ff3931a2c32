/*
 * Draws one page of the shared widgets bound to a GalleryState, so tests and the gallery program
 * can drive it and read it back.
 */
#include "support/ui/gallery.hpp"

#include <imgui.h>

#include "ui/mod/toast.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/toolkit/ui.hpp"

namespace vestrel::test_support {

using namespace vestrel::ui;

void draw_gallery(Ui& ui, const Palette& palette, GalleryState& state) {
  caption_label(ui, palette.text_muted, "Serviço");
  // A one-shot request: it is acted on just before the text field is drawn and then cleared, so
  // only one frame moves the focus.
  if (state.focus_field) {
    focus_next_field();
    state.focus_field = false;
  }
  text_field(ui, palette, state.text, kGalleryFieldHint, false, 340.0f);
  caption_label(ui, palette.text_muted, "Senha");
  text_field(ui, palette, state.password, kGalleryPasswordHint, true, 340.0f);

  // clicks counts presses of Continuar, Cancelar and Excluir only; the buttons drawn with false
  // are left out of the count.
  if (primary_button(ui, palette, "Continuar", true, 200.0f).clicked) ++state.clicks;
  // SameLine puts the next widget on the same row as the one before.
  ImGui::SameLine();
  primary_button(ui, palette, "Aguarde", false, 200.0f);
  if (secondary_button(ui, palette, "Cancelar", 200.0f).clicked) ++state.clicks;
  ImGui::SameLine();
  icon_button(ui, palette, "\uE058", "Voltar (Esc)");
  ImGui::SameLine();
  icon_button(ui, palette, "\uE272", "Configurações");
  if (danger_button(ui, palette, "Excluir", true, 200.0f).clicked) ++state.clicks;
  ImGui::SameLine();
  danger_button(ui, palette, "Excluir conta", false, 200.0f);
  link_button(ui, palette.text_muted, palette.text_faint, "Usar outro e-mail");

  toggle_switch(ui, palette, state.notifications, "Notificações");
  ImGui::SameLine();
  toggle_switch(ui, palette, state.start_hidden, "Iniciar oculto");
  caption_label(ui, palette.text_muted, "Dígitos");
  segmented_control(ui, palette, state.digits, {{6, "6"}, {8, "8"}});
  caption_label(ui, palette.text_muted, "Período");
  segmented_control(ui, palette, state.period, {{30, "30 s"}, {60, "60 s"}});
  // Curly quotes, a middle dot and an ellipsis put characters outside ASCII into the atlas.
  show_label(ui, small_text("Os códigos mudam a cada 30 s. “Aspas” · reticências…", palette.text_faint));
  toast_content(ui, "Alterações salvas.", palette);
}

}  // namespace vestrel::test_support
