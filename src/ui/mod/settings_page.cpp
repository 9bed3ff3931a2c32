// The settings page: its top bar, the seven sections and the footer, and the settings view that
// holds them in the central area (writing "settings.json" after a change and showing the open
// confirmation over the page).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <string>

#include "ui/mod/desktop_app.hpp"
#include "ui/settings/auto_lock.hpp"
#include "ui/settings/confirm_modal.hpp"
#include "ui/settings/settings_layout.hpp"
#include "ui/settings/settings_texts.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

constexpr std::string_view kBackGlyph = "\xEE\x81\x98";  // U+E058
constexpr float kTopBarTitleSize = 17.0f;
constexpr float kSectionGap = 14.0f;
constexpr float kThemeTrackHeight = 32.0f;
constexpr float kSegmentLabelSize = 13.0f;
constexpr float kFooterSize = 12.5f;
constexpr float kSpinnerSize = 16.0f;

// A control slot as high as a standard button and of the given width; settings_row places it and
// calls draw to paint it.
SettingsControl button_control(float width, std::function<void()> draw) {
  return SettingsControl{ImVec2(width, kButtonHeight), std::move(draw)};
}

// Toggle switches share one fixed 36 by 20 slot.
SettingsControl switch_control(std::function<void()> draw) {
  return SettingsControl{ImVec2(36.0f, 20.0f), std::move(draw)};
}

// "Tema": the three-way choice with its sliding highlight.
void theme_block(Ui& ui, const Palette& palette, vestrel::ThemeChoice& theme, bool& changed) {
  struct Segment {
    vestrel::ThemeChoice value;
    std::string_view label;
  };
  // The segments must stay in enum order: the highlight's position comes from the ThemeChoice's
  // numeric value, while the labels are placed by their index i.
  static constexpr std::array<Segment, 3> kSegments{{{vestrel::ThemeChoice::System, "Automático"},
                                                      {vestrel::ThemeChoice::Light, "Claro"},
                                                      {vestrel::ThemeChoice::Dark, "Escuro"}}};
  settings_gap(6.0f);
  const float width = ImGui::GetContentRegionAvail().x;
  settings_wrapped_text(ui, FontFamily::Proportional, 14.0f, palette.text, "Tema", width);
  settings_wrapped_text(ui, FontFamily::Proportional, 12.5f, palette.text_faint, "Automático segue o modo do Windows.",
                        width);
  settings_gap(8.0f);

  const ImGuiID control_id = ImGui::GetID("##theme_choice");
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // One id claims the whole track and also keys the slide state for the highlight.
  const Response area = sense_area(control_id, ImVec2(width, kThemeTrackHeight), false);
  fill_rect(area.rect, palette.surface, 8.0f);
  // A 2-unit inset on each side leaves width - 4 for three equal segments; at width 304 each is
  // 100 wide.
  const float segment_width = (width - 4.0f) / 3.0f;
  const float current = static_cast<float>(static_cast<std::uint8_t>(theme));
  // p is the highlight's position in segment units; a value between two integers draws it partly
  // across two segments.
  const float p = ui.slide(control_id, current, kSegmentSlideSeconds);
  // The highlight and the segments sit 2 units inside the 32-high track, from 2 down to 30.
  const ImRect highlight(ImVec2(pos.x + 2.0f + p * segment_width, pos.y + 2.0f),
                         ImVec2(pos.x + 2.0f + (p + 1.0f) * segment_width, pos.y + 30.0f));
  fill_rect(highlight, palette.bg, 6.0f);
  stroke_rect_inside(highlight, palette.border, 6.0f);

  // A click is gathered into picked and applied after the loop, so every segment draws against the
  // same theme this frame; clicking the selected segment leaves changed untouched.
  vestrel::ThemeChoice picked = theme;
  for (std::size_t i = 0; i < kSegments.size(); ++i) {
    const float left = pos.x + 2.0f + static_cast<float>(i) * segment_width;
    const ImRect rect(ImVec2(left, pos.y + 2.0f), ImVec2(left + segment_width, pos.y + 30.0f));
    // The id is built from the label text, so the three labels must stay distinct.
    const ImGuiID id = ImGui::GetID(kSegments[i].label.data(), kSegments[i].label.data() + kSegments[i].label.size());
    const Response r = sense_rect(id, rect);
    const bool selected = kSegments[i].value == theme;
    centered_text(ui.fonts().get(selected ? FontFamily::Semibold : FontFamily::Proportional, kSegmentLabelSize),
                  kSegmentLabelSize, rect.GetCenter(), selected ? palette.text : palette.text_muted,
                  kSegments[i].label);
    // Each segment is published as a radio button carrying its label, rectangle and selected
    // state.
    ui.publish(make_node(AccessRole::RadioButton, kSegments[i].label, rect, id, true, selected));
    if (r.clicked) picked = kSegments[i].value;
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  if (picked != theme) {
    theme = picked;
    changed = true;
  }
  settings_gap(6.0f);
}

// The link is centred by hand: the cursor moves right by half the spare width, clamped at 0 so a
// narrow column starts it at the left edge. A click opens kSiteAddress only when open_url is set.
void footer(Ui& ui, const Palette& palette, const std::function<void(std::string_view)>& open_url) {
  settings_centered_text(ui, FontFamily::Proportional, kFooterSize, palette.text_faint,
                         "Atalhos: Ctrl+N adicionar · Ctrl+F buscar · Ctrl+L bloquear · Ctrl+, ajustes");
  settings_gap(4.0f);
  const ImVec2 link = text_size(ui.fonts().get(FontFamily::Proportional, 13.0f), 13.0f, kSiteHost);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - link.x) / 2.0f));
  if (link_button(ui, palette.text_muted, palette.text_faint, kSiteHost).clicked && open_url) open_url(kSiteAddress);
}

}  // namespace

// Leaves the settings page through the back button or Escape, and draws the page title beside the
// button.
void DesktopApp::settings_top_bar(Ui& ui, const Palette& palette) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  if (icon_button(ui, palette, kBackGlyph, "Voltar (Esc)").clicked) {
    settings_open = false;
  } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !settings_page_result.dialog) {
    // Any modifiers; the press is left for others. With a dialog open, Escape is the dialog's.
    settings_open = false;
  }
  // The title starts 8 units right of the icon button and is centred on its height:
  // (kIconButtonSize - 17) / 2 below the top.
  ImGui::SetCursorScreenPos(ImVec2(pos.x + kIconButtonSize + 8.0f, pos.y + (kIconButtonSize - kTopBarTitleSize) / 2.0f));
  settings_wrapped_text(ui, FontFamily::Semibold, kTopBarTitleSize, palette.text, "Ajustes",
                        ImGui::GetContentRegionAvail().x);
  // Back to the row's corner, then a Dummy spanning the full width and the icon's height, so the
  // content below starts under the bar.
  ImGui::SetCursorScreenPos(pos);
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, kIconButtonSize));
}

// The page in a frame with margins 16 (left), 16 (right), 0 (top) and 24 (bottom).
void DesktopApp::show_settings_page_body(Ui& ui, const Palette& palette, SettingsPageResult& result,
                                         SharedUiState& shared) {
  settings_inset(16.0f, 16.0f, 0.0f, 24.0f, [&] { settings_page(ui, palette, result, shared); });
}

// Draws the sections in order; toggles and choices write straight into shared.settings and raise
// result.settings_changed, buttons either set result.dialog or send a worker command.
void DesktopApp::settings_page(Ui& ui, const Palette& palette, SettingsPageResult& result, SharedUiState& shared) {
  Settings& settings = shared.settings;
  const CommandSender& commands = parts_.commands;
  settings_gap(14.0f);

  settings_section(ui, palette, "Aparência", [&] { theme_block(ui, palette, settings.theme, result.settings_changed); });
  settings_gap(kSectionGap);

  // The option lives only in the autostart entry: read it every frame, never into Settings.
  bool start_with_session = parts_.start_with_session.enabled();
  settings_section(ui, palette, "Sistema", [&] {
    settings_rows(palette, {
        [&] {
          settings_row(ui, palette, "Iniciar com o Windows", "Abre na bandeja ao entrar no Windows.",
                       switch_control([&] {
                         // Written after the frame's hold; a failure's toast shows in the next frame.
                         if (toggle_switch(ui, palette, start_with_session, "Iniciar com o Windows").changed) {
                           file_writes_.start_with_session = start_with_session;
                         }
                       }));
        },
        [&] {
          settings_row(ui, palette, "Manter na bandeja ao fechar",
                       "Fechar a janela deixa o Vestrel pronto no ícone perto do relógio.", switch_control([&] {
                         if (toggle_switch(ui, palette, settings.close_to_tray, "Fechar para a bandeja").changed) {
                           // Only marks the record as changed; show_settings_view writes the file
                           // once this frame ends.
                           result.settings_changed = true;
                         }
                       }));
        },
    });
  });
  settings_gap(kSectionGap);

  settings_section(ui, palette, "Bloqueio", [&] {
    settings_rows(palette, {[&] {
                    settings_row_auto_lock(ui, palette, "Bloquear após", "Sem uso do computador por esse tempo.",
                                           settings.auto_lock_minutes, result.settings_changed);
                  }});
  });
  settings_gap(kSectionGap);

  settings_section(ui, palette, "Recuperação", [&] {
    settings_rows(palette, {[&] {
                    settings_row(ui, palette, "Kit de recuperação", "Gera uma chave nova. A antiga deixa de funcionar.",
                                 button_control(150.0f, [&] {
                                   if (secondary_button(ui, palette, "Gerar novo kit…", 150.0f).clicked) {
                                     result.dialog = SettingsDialog::NewRecoveryKit{};
                                   }
                                 }));
                  }});
  });
  settings_gap(kSectionGap);

  settings_section(ui, palette, "Atualizações", [&] {
    settings_rows(palette, {
        [&] {
          // The action picks the control: a spinner for Wait, a primary install button for
          // Install, and a check-for-updates button in every other case.
          const VersionAction action = version_action(shared.update);
          // Each branch assigns the control before settings_row draws it.
          SettingsControl control;
          if (action == VersionAction::Wait) {
            control = SettingsControl{ImVec2(kSpinnerSize, kSpinnerSize),
                                      [&] { settings_spinner(ui, kSpinnerSize, palette.text_faint); }};
          } else if (action == VersionAction::Install) {
            control = button_control(170.0f, [&] {
              if (primary_button(ui, palette, "Atualizar e reiniciar", true, 170.0f).clicked) {
                commands.send(WorkerCommand{WorkerCommand::InstallUpdate{}});
              }
            });
          } else {
            control = button_control(170.0f, [&] {
              if (secondary_button(ui, palette, "Procurar atualizações", 170.0f).clicked) {
                commands.send(WorkerCommand{WorkerCommand::CheckForUpdates{true}});
              }
            });
          }
          settings_row(ui, palette, "Versão", version_subtitle(shared.update), control);
        },
        [&] {
          settings_row(ui, palette, "Atualizações automáticas", "Baixa versões novas assinadas e avisa aqui.",
                       switch_control([&] {
                         if (toggle_switch(ui, palette, settings.auto_update, "Atualizações automáticas").changed) {
                           result.settings_changed = true;
                         }
                       }));
        },
    });
  });
  settings_gap(kSectionGap);

  settings_section(ui, palette, "Sessão", [&] {
    // Without a known e-mail the row shows an empty string.
    const std::string email = shared.email.value_or(std::string());
    const auto email_row = [&] { settings_row(ui, palette, "E-mail", email, SettingsControl{}); };
    const auto sign_in_again_row = [&] {
      settings_row(ui, palette, "Sessão expirada", "Entre de novo para voltar a sincronizar.",
                   button_control(150.0f, [&] {
                     if (secondary_button(ui, palette, "Entrar novamente…", 150.0f).clicked) {
                       // Sends the same ResendEmailCode command as the sync line's sign-in link.
                       commands.send(WorkerCommand{WorkerCommand::ResendEmailCode{}});
                     }
                   }));
    };
    const auto sign_out_row = [&] {
      settings_row(ui, palette, "Sair desta conta",
                   "Apaga o cofre deste computador. Os outros dispositivos continuam conectados.",
                   button_control(100.0f, [&] {
                     if (secondary_button(ui, palette, "Sair…", 100.0f).clicked) result.dialog = SettingsDialog::SignOut{};
                   }));
    };
    // The sign-in-again row appears only while the session has expired; the e-mail and sign-out
    // rows show in both cases.
    if (shared.sync_status == SyncStatus::SessionExpired) {
      settings_rows(palette, {email_row, sign_in_again_row, sign_out_row});
    } else {
      settings_rows(palette, {email_row, sign_out_row});
    }
  });
  settings_gap(kSectionGap);

  settings_section(ui, palette, "Zona de perigo", [&] {
    settings_rows(palette, {[&] {
                    settings_row(ui, palette, "Excluir conta", "Apaga sua conta e o cofre em todos os dispositivos.",
                                 button_control(140.0f, [&] {
                                   // Always enabled: it only opens the dialog, and the deletion
                                   // itself waits there for the typed word.
                                   if (danger_button(ui, palette, "Excluir conta…", true, 140.0f).clicked) {
                                     result.dialog = SettingsDialog::DeleteAccount{};
                                   }
                                 }));
                  }});
  });

  settings_gap(16.0f);
  footer(ui, palette, parts_.open_url);
}

// Runs each frame: clears the change flag, draws the top bar and a child region holding the page
// body, saves the settings if anything changed, then draws the open dialog as a modal over the
// page.
void DesktopApp::show_settings_view(Ui& ui, SharedUiState& shared, const Palette& palette) {
  SettingsPageResult& result = settings_page_result;
  // Cleared first so a save happens only in a frame where some control reported a change.
  result.settings_changed = false;
  // This ItemSpacing covers both the top bar and the body; it is popped once the child has ended.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 0.0f));
  settings_inset(12.0f, 16.0f, 12.0f, 8.0f, [&] { settings_top_bar(ui, palette); });

  // Padding and background apply when the child is created, so they are popped right after
  // BeginChild.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  const bool visible = ImGui::BeginChild("##settings_body", ImVec2(0.0f, 0.0f), ImGuiChildFlags_None);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  if (visible) {
    show_settings_page_body(ui, palette, result, shared);
  }
  // EndChild is called whether or not BeginChild returned true, as Dear ImGui requires.
  ImGui::EndChild();
  ImGui::PopStyleVar();

  // Once per frame with a change, the whole record. A failed write leaves the changed settings in
  // force for this run; the page has nothing to say about it.
  if (result.settings_changed) {
    // Uses the injected saver when one is set; otherwise the record goes to write_settings_file
    // and its result is ignored.
    if (parts_.save_settings) {
      parts_.save_settings(shared.settings);
    } else {
      (void)write_settings_file(shared.settings);
    }
  }

  if (result.dialog) {
    constexpr float kDialogWidth = 380.0f;
    bool close = false;
    // Drawn after the page so it sits over it; close can be set by the modal or by the dialog's
    // buttons.
    settings_confirm_modal(ui, palette, kDialogWidth, close,
                           [&] { show_confirm_dialogs(ui, kDialogWidth, result.dialog, palette, close, shared); });
    // Resetting drops all dialog state, including the typed delete word.
    if (close) result.dialog.reset();
  }
}

}  // namespace vestrel::ui
