/*
 * Drives the themed widgets through FrameHarness, which feeds pointer and keyboard input, reports
 * the colours painted in a rectangle and publishes accessibility nodes by label. The tests cover
 * text fields (Unicode round trip, key taps, focus, Escape, focus stroke, wiping of secret
 * copies), buttons in both looks, link buttons, toggle switches, segmented controls, Escape
 * handling for modals, and a gallery that must publish every widget. FieldPage and ButtonPage keep
 * the bound values across frames and hand the harness a draw callback.
 */
#include <gtest/gtest.h>

#include "support/ui/color_print.hpp"

#include <algorithm>
#include <cmath>

#include "support/ui/frame_harness.hpp"
#include "support/ui/gallery.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"

namespace vestrel::ui {

namespace {

using test_support::FrameHarness;

// An exact match on all four channels, so expected colours must equal the drawn bytes.
bool contains(const std::vector<Color>& colors, Color c) {
  return std::find(colors.begin(), colors.end(), c) != colors.end();
}

// Keeps the two fields' bound strings across frames. focus is one-shot: it moves focus into the
// first field for one draw and is then cleared, so later frames leave the focus where input put
// it.
struct FieldPage {
  FrameHarness& h;
  std::string text;
  std::string other;
  bool focus = false;
  void draw() {
    if (focus) {
      focus_next_field();
      focus = false;
    }
    text_field(h.ui(), h.palette(), text, "Campo", false, 340.0f);
    text_field(h.ui(), h.palette(), other, "Outro", false, 340.0f);
  }
  // The callback captures this, so the page must outlive every frame run with it.
  std::function<void()> fn() {
    return [this] { draw(); };
  }
};

TEST(TextField, TypingAnEmojiRoundTripsByteForByte) {
  FrameHarness h;
  FieldPage page{h, "", ""};
  h.frame(page.fn());
  h.click("Campo", page.fn());
  // Mixes two-byte accented letters with four-byte emoji, so both UTF-8 lengths pass through the
  // editor.
  h.type("açúcar 🔒 \U0001F600");
  h.frames(3, page.fn());
  EXPECT_EQ(page.text, "açúcar 🔒 \U0001F600");
  // The accessibility node reports the same bytes as the bound string.
  EXPECT_EQ(h.node("Campo").value, page.text);
}

TEST(TextField, AKeyPressedAndReleasedWithinOneFrameIsApplied) {
  // With 0.5 s frames a tap's press and release fall into a single frame, which is the case under
  // test.
  FrameHarness h(true, 0.5f);  // slow frames
  FieldPage page{h, "abc", ""};
  page.focus = true;
  h.frames(2, page.fn());
  h.tap(ImGuiKey_Backspace);
  h.frames(3, page.fn());
  EXPECT_EQ(page.text, "ab");
  // The cursor is at the end of "ab"; one step left, then X goes in before b, giving "aXb".
  h.tap(ImGuiKey_LeftArrow);
  h.type("X");
  h.frames(4, page.fn());
  EXPECT_EQ(page.text, "aXb");
}

TEST(TextField, FocusByCodePutsTheCursorAtTheEndWithoutSelecting) {
  FrameHarness h;
  FieldPage page{h, "abc", ""};
  page.focus = true;
  h.frames(2, page.fn());
  // Typing appends, so the cursor was placed after "abc" with nothing selected. A selection would
  // have been replaced.
  h.type("d");
  h.frames(2, page.fn());
  EXPECT_EQ(page.text, "abcd");
}

TEST(TextField, EscapeAndFocusNeverChangeTheBoundText) {
  // Includes an embedded NUL and an empty string, so the bound text is compared by length as well
  // as by content.
  const std::string with_nul("a\0b", 3);
  const std::string cases[] = {"abc", "🔒 x", with_nul, ""};
  for (const std::string& initial : cases) {
    FrameHarness h;
    FieldPage page{h, initial, ""};
    h.frame(page.fn());
    h.click("Campo", page.fn());
    EXPECT_TRUE(h.ui().context()->ActiveId == h.node("Campo").id);
    h.tap(ImGuiKey_Escape);
    h.frames(3, page.fn());
    EXPECT_EQ(page.text, initial);
    // Escape ends the editing: the field is no longer the active item.
    EXPECT_NE(h.ui().context()->ActiveId, h.node("Campo").id);
  }
  // Edited, then Escape: the edit stays.
  FrameHarness h;
  FieldPage page{h, "abc", ""};
  page.focus = true;
  h.frames(2, page.fn());
  h.type("d");
  h.frame(page.fn());
  h.tap(ImGuiKey_Escape);
  h.frames(3, page.fn());
  // Escape keeps what was already typed instead of restoring the text from before the edit.
  EXPECT_EQ(page.text, "abcd");
}

TEST(TextField, StrokeFollowsTheKeyboardFocus) {
  FrameHarness h;
  FieldPage page{h, "abc", ""};
  h.frame(page.fn());
  // An unfocused field draws the palette border. The focused one draws the warning colour instead.
  EXPECT_TRUE(contains(h.painted_in(h.node("Campo").rect), h.palette().border));
  h.click("Campo", page.fn());
  EXPECT_TRUE(contains(h.painted_in(h.node("Campo").rect), h.palette().warning));
  h.click("Outro", page.fn());
  h.frame(page.fn());
  EXPECT_FALSE(contains(h.painted_in(h.node("Campo").rect), h.palette().warning));
  EXPECT_TRUE(contains(h.painted_in(h.node("Outro").rect), h.palette().warning));
  EXPECT_EQ(h.node("Campo").rect.GetWidth(), 340.0f);
  // The editor inside fills the content width: 340 - 2 x 12.
  std::string text;
  h.frame([&] {
    text_field(h.ui(), h.palette(), text, "Largura", false, 340.0f);
    // 12 points of padding on each side: 340 - 24 = 316 and 400 - 24 = 376.
    EXPECT_EQ(ImGui::GetItemRectSize().x, 316.0f);
    text_field(h.ui(), h.palette(), text, "Largura 400", false, 400.0f);
    EXPECT_EQ(ImGui::GetItemRectSize().x, 376.0f);
  });
}

TEST(TextField, SecretFieldsWipeTheEditorsCopyWhenLeft) {
  FrameHarness h;
  SecretBytes password;
  std::string other;
  auto draw = [&] {
    text_field(h.ui(), h.palette(), password, "Senha", true, 340.0f);
    text_field(h.ui(), h.palette(), other, "Outro", false, 340.0f);
  };
  h.frame(draw);
  h.click("Senha", draw);
  h.type("hunter2é🔒");
  h.frames(2, draw);
  const std::string typed = "hunter2é🔒";
  EXPECT_EQ(std::string(password.begin(), password.end()), typed);
  EXPECT_EQ(h.node("Senha").role, AccessRole::PasswordInput);
  // A password node publishes an empty value, so the typed secret does not appear in the
  // accessibility tree.
  EXPECT_EQ(h.node("Senha").value, "");
  // Leave the field with a click elsewhere.
  h.move_to(ImVec2(450, 690));
  h.frame(draw);
  h.mouse(true);
  h.frame(draw);
  h.mouse(false);
  h.frames(2, draw);
  const ImGuiInputTextState& state = h.ui().context()->InputTextState;
  // The editor's byte, initial and wide-character buffers must all be zero after leaving the
  // field, while the bound SecretBytes keeps the value.
  EXPECT_TRUE(std::all_of(state.TextA.begin(), state.TextA.end(), [](char c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(state.InitialTextA.begin(), state.InitialTextA.end(), [](char c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(state.TextW.begin(), state.TextW.end(), [](ImWchar c) { return c == 0; }));
  EXPECT_EQ(std::string(password.begin(), password.end()), typed);
}

struct ButtonPage {
  FrameHarness& h;
  bool enabled = false;
  int clicks = 0;
  void draw() {
    if (primary_button(h.ui(), h.palette(), "Continuar", enabled, 200.0f).clicked) ++clicks;
    danger_button(h.ui(), h.palette(), "Excluir", enabled, 200.0f);
    secondary_button(h.ui(), h.palette(), "Cancelar", 200.0f);
  }
  std::function<void()> fn() {
    return [this] { draw(); };
  }
};

TEST(Buttons, DisabledIgnoresClicksAndSaysSo) {
  for (const bool dark : {true, false}) {
    FrameHarness h(dark);
    ButtonPage page{h};
    h.frame(page.fn());
    h.click("Continuar", page.fn());
    h.frames(8, page.fn());  // hover would have faded in by now
    EXPECT_EQ(page.clicks, 0);
    EXPECT_FALSE(h.node("Continuar").enabled);
    EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    // The expected disabled fills for each look, compared byte for byte.
    const Color primary = dark ? Color{110, 74, 16, 115} : Color{107, 69, 12, 115};
    const Color danger = dark ? Color{96, 38, 40, 102} : Color{83, 19, 22, 102};
    EXPECT_TRUE(contains(h.painted_in(h.node("Continuar").rect), primary)) << dark;
    EXPECT_TRUE(contains(h.painted_in(h.node("Excluir").rect), danger)) << dark;
    EXPECT_TRUE(contains(h.painted_in(h.node("Excluir").rect), kWhite)) << "danger text stays white";
    // Keyboard navigation skips it too.
    h.tap(ImGuiKey_Tab);
    h.frame(page.fn());
    // Space on the focused item would press an enabled button; here clicks must stay at 0.
    h.tap(ImGuiKey_Space);
    h.frames(3, page.fn());
    EXPECT_EQ(page.clicks, 0);
  }
}

TEST(Buttons, HoverFadesInAndHeldDarkens) {
  for (const bool dark : {true, false}) {
    FrameHarness h(dark);
    ButtonPage page{h, true};
    h.frame(page.fn());
    h.move_to(h.node("Continuar").rect.GetCenter());
    h.frames(8, page.fn());  // 0.2 s > 0.14 s
    const Color hovered = dark ? Color{246, 172, 54, 255} : Color{239, 162, 44, 255};
    EXPECT_TRUE(contains(h.painted_in(h.node("Continuar").rect), hovered)) << dark;
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    h.mouse(true);
    // Held for two frames, the dark look shows a darker, translucent fill. Only the dark value is
    // checked.
    h.frames(2, page.fn());
    if (dark) {
      EXPECT_TRUE(contains(h.painted_in(h.node("Continuar").rect), (Color{216, 145, 32, 224})));
    }
    h.mouse(false);
    h.frames(2, page.fn());
    // Press then release completes exactly one click.
    EXPECT_EQ(page.clicks, 1);
    EXPECT_TRUE(h.node("Continuar").enabled);
  }
}

TEST(Buttons, SecondaryAndIconButtonsAtRestAndHovered) {
  FrameHarness h;
  auto draw = [&] {
    secondary_button(h.ui(), h.palette(), "Cancelar", 200.0f);
    icon_button(h.ui(), h.palette(), "\uE058", "Voltar (Esc)");
  };
  h.frame(draw);
  EXPECT_TRUE(contains(h.painted_in(h.node("Cancelar").rect), h.palette().surface));
  // At rest the icon glyph is drawn in a translucent grey and no hover surface is painted.
  EXPECT_TRUE(contains(h.painted_in(h.node("Voltar (Esc)").rect), (Color{130, 130, 131, 189})));
  EXPECT_FALSE(contains(h.painted_in(h.node("Voltar (Esc)").rect), h.palette().surface_hover));
  h.move_to(h.node("Voltar (Esc)").rect.GetCenter());
  h.frames(8, draw);
  EXPECT_TRUE(contains(h.painted_in(h.node("Voltar (Esc)").rect), h.palette().surface_hover));
  EXPECT_TRUE(contains(h.painted_in(h.node("Voltar (Esc)").rect), h.palette().text));
  h.move_to(h.node("Cancelar").rect.GetCenter());
  h.frames(8, draw);
  EXPECT_TRUE(contains(h.painted_in(h.node("Cancelar").rect), h.palette().surface_hover));
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

TEST(Buttons, LongTextOverflowsAndTheButtonNeverGrows) {
  FrameHarness h;
  const std::string text = "Um texto de botão bem mais longo que a largura";
  h.frame([&] { primary_button(h.ui(), h.palette(), text, true, 100.0f); });
  const ImRect rect = h.node(text).rect;
  EXPECT_EQ(rect.GetWidth(), 100.0f);
  EXPECT_EQ(rect.GetHeight(), kButtonHeight);
  const ImRect left(ImVec2(0, rect.Min.y), ImVec2(rect.Min.x - 1.0f, rect.Max.y));
  // The label is wider than the 100-point button and spills outside it. The strip left of the
  // button must contain the on-accent text colour.
  EXPECT_TRUE(contains(h.painted_in(left), h.palette().on_accent)) << "text spills out on the left";
}

TEST(LinkButton, UnderlinedOnlyWhileHovered) {
  FrameHarness h;
  int clicks = 0;
  auto draw = [&] {
    if (link_button(h.ui(), h.palette().text_muted, h.palette().text_faint, "Usar outro e-mail").clicked) ++clicks;
  };
  h.frame(draw);
  const ImRect rect = h.node("Usar outro e-mail").rect;
  // The underline strip runs from 3 points above the bottom edge to 2 points below it.
  const ImRect underline(ImVec2(rect.Min.x, rect.Max.y - 3.0f), ImVec2(rect.Max.x, rect.Max.y + 2.0f));
  EXPECT_FALSE(contains(h.painted_in(underline), h.palette().text_faint));
  h.click("Usar outro e-mail", draw);
  EXPECT_EQ(clicks, 1);
  // After the click the pointer is still over the link, so the underline shows.
  EXPECT_TRUE(contains(h.painted_in(underline), h.palette().text_faint));
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

TEST(ToggleSwitch, FlipsAtOnceAndSlidesOver015Seconds) {
  FrameHarness h;
  bool on = false;
  bool changed = false;
  // changed stays true across frames, because the frame that flips the value need not be the one
  // being checked.
  auto draw = [&] { changed = toggle_switch(h.ui(), h.palette(), on, "Notificações").changed || changed; };
  h.frame(draw);
  const ImRect rect = h.node("Notificações").rect;
  EXPECT_EQ(rect.GetWidth(), 36.0f);
  // The white knob's mean x sits 10 points in from the left edge when off, and 10 in from the
  // right once on.
  EXPECT_NEAR(h.mean_x_of(rect, kWhite), rect.Min.x + 10.0f, 0.2f);
  EXPECT_EQ(h.node("Notificações").checked, false);
  h.move_to(rect.GetCenter());
  h.frame(draw);
  h.mouse(true);
  h.frame(draw);
  h.mouse(false);
  h.frame(draw);  // the click lands here
  EXPECT_TRUE(on);
  EXPECT_TRUE(changed);
  EXPECT_EQ(h.node("Notificações").checked, true);
  h.frames(3, draw);  // 3 x 0.025 s = 0.075 s
  // Halfway through the 0.15 s slide, the knob sits at the centre.
  EXPECT_NEAR(h.mean_x_of(rect, kWhite), rect.GetCenter().x, 0.5f);
  h.frames(4, draw);
  EXPECT_NEAR(h.mean_x_of(rect, kWhite), rect.Max.x - 10.0f, 0.2f);
  EXPECT_TRUE(contains(h.painted_in(rect), h.palette().accent));
}

TEST(ToggleSwitch, ShowsItsStateAtOnceTheFirstTime) {
  FrameHarness h;
  bool on = true;
  auto draw = [&] { toggle_switch(h.ui(), h.palette(), on, "Ligado"); };
  h.frame(draw);
  const ImRect rect = h.node("Ligado").rect;
  EXPECT_NEAR(h.mean_x_of(rect, kWhite), rect.Max.x - 10.0f, 0.2f);
  // Drawn in its on position at once with no slide, so no further frames are requested.
  EXPECT_FALSE(h.ui().repaint_requested());
}

TEST(SegmentedControl, ClickStoresTheValueAndControlsStaySeparate) {
  FrameHarness h;
  std::uint32_t digits = 6;
  std::uint32_t period = 45;  // neither option
  auto draw = [&] {
    segmented_control(h.ui(), h.palette(), digits, {{6, "6"}, {8, "8"}});
    ImGui::SameLine();
    segmented_control(h.ui(), h.palette(), period, {{30, "30 s"}, {60, "60 s"}});
  };
  h.frame(draw);
  EXPECT_EQ(h.node("6").checked, true);
  EXPECT_EQ(h.node("30 s").checked, false);
  EXPECT_EQ(h.node("60 s").checked, false);
  // The two controls must have separate ids, so a click in one cannot set the other.
  EXPECT_NE(h.node("6").id, h.node("30 s").id);
  h.click("8", draw);
  EXPECT_EQ(digits, 8u);
  // period keeps 45, a value neither option matches, until one of its own options is clicked.
  EXPECT_EQ(period, 45u);
  h.click("60 s", draw);
  EXPECT_EQ(period, 60u);
  EXPECT_EQ(digits, 8u);
  EXPECT_EQ(h.node("8").checked, true);
}

TEST(CloseRequested, EscapeOnlyForTheTopmostModalWithoutPopups) {
  FrameHarness h;
  const struct {
    bool topmost;
    bool popup;
    bool closes;
  } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
  // Escape closes only a topmost modal with no popup open above it.
  for (const auto& c : cases) {
    bool closed = false;
    bool seen_after = false;
    auto draw = [&] {
      ModalResult modal;
      modal.topmost = c.topmost;
      modal.popup_open = c.popup;
      // Accumulated across frames, because the tap is handled in one of the frames after it.
      closed = closed || close_requested(modal);
      seen_after = seen_after || escape_pressed();
    };
    h.frame(draw);
    h.tap(ImGuiKey_Escape);
    h.frames(2, draw);
    EXPECT_EQ(closed, c.closes);
    EXPECT_EQ(seen_after, !c.closes) << "Escape is consumed only when it closes";
  }
  // A backdrop click closes the modal even while a popup is open.
  ModalResult clicked_backdrop;
  clicked_backdrop.popup_open = true;
  clicked_backdrop.backdrop.clicked = true;
  h.frame([&] { EXPECT_TRUE(close_requested(clicked_backdrop)); });
}

TEST(Gallery, EveryWidgetPublishesANodeAndNoFileIsWritten) {
  FrameHarness h;
  test_support::GalleryState state;
  h.frames(2, [&] { draw_gallery(h.ui(), h.palette(), state); });
  for (const char* name : {"Digite aqui", "Senha mestra", "Continuar", "Aguarde", "Cancelar", "Voltar (Esc)",
                           "Configurações", "Excluir", "Excluir conta", "Usar outro e-mail", "Notificações",
                           "Iniciar oculto", "6", "8", "30 s", "60 s"}) {
    EXPECT_TRUE(h.has_node(name)) << name;
  }
  EXPECT_EQ(h.node("Usar outro e-mail").role, AccessRole::Link);
  // No ini or log file names are set, so the toolkit writes no settings or log file.
  EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
  EXPECT_EQ(ImGui::GetIO().LogFilename, nullptr);
}

}  // namespace
}  // namespace vestrel::ui
