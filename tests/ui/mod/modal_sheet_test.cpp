/*
 * Tests the modal sheet by drawing a scene with a button and a text field in the central area, and
 * a sheet over them while the scene is open. The sheet's content has a header, a "Pronto" button
 * that sets keep_open false, its own field, optional extra height and a popup menu the test can
 * open. The cases check which inputs close the sheet, that a closing Escape is consumed, and that
 * the covered field stops taking text. They also check the card's size, placement and colours, and
 * that each new kind is laid out hidden for one frame before it shows.
 */
#include "ui/mod/modal_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/ui/color_print.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"

namespace vestrel::ui {
namespace {

using test_support::FrameHarness;

// Finds the card's window by its fixed name; this stays null until a sheet has been drawn.
ImGuiWindow* card_window() { return ImGui::FindWindowByName("##vestrel_sheet"); }

// The central area (a button and a field) with a sheet over it while `open`.
struct SheetScene {
  explicit SheetScene(bool dark = true) : h(dark) {}

  void draw() {
    if (secondary_button(h.ui(), h.palette(), "Abaixo", 200.0f).clicked) ++clicks_below;
    (void)text_field(h.ui(), h.palette(), below, "Campo abaixo", false, 300.0f);
    if (!open) return;
    ++drawn;
    // open takes the sheet's return value, so a close from inside the sheet shows as open being
    // false after this call.
    open = show_modal_sheet(h.ui(), h.palette(), kind, [&](bool& keep_open) {
      (void)sheet_header(h.ui(), h.palette(), "Título");
      if (secondary_button(h.ui(), h.palette(), "Pronto", 120.0f).clicked) keep_open = false;
      (void)text_field(h.ui(), h.palette(), inside, "Campo da folha", false, 400.0f);
      if (extra_height > 0.0f) ImGui::Dummy(ImVec2(10.0f, extra_height));
      // Opening the menu is a one-shot request: OpenPopup is called in one frame, and after that
      // BeginPopup keeps the menu up.
      if (open_menu) {
        ImGui::OpenPopup("menu");
        open_menu = false;
      }
      if (ImGui::BeginPopup("menu")) {
        ImGui::TextUnformatted("Item");
        ImGui::EndPopup();
      }
      // Records whether Escape ever reached the content, for cases that need it.
      seen_escape_inside = seen_escape_inside || escape_pressed();
    });
  }
  void frame() {
    h.frame([&] { draw(); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void click_at(ImVec2 pos) {
    h.move_to(pos);
    frame();
    h.mouse(true);
    frame();
    h.mouse(false);
    frame();
  }

  FrameHarness h;
  bool open = true;
  // A change of kind makes the sheet measure its content again.
  int kind = 0;
  int drawn = 0;
  int clicks_below = 0;
  float extra_height = 0.0f;
  bool open_menu = false;
  bool seen_escape_inside = false;
  std::string below;
  std::string inside;
};

TEST(ModalSheet, ClosesOnEscapeBackdropOrItsOwnAnswerButNotWhileAMenuIsOpen) {
  enum class Action {
    Escape,
    EscapeFromField,
    ClickBackdrop,
    ClickCard,
    ClickDone,
    EscapeWithMenu,
    ClickBackdropWithMenu
  };
  const struct {
    Action action;
    bool closes;
    const char* name;
  } cases[] = {
      {Action::Escape, true, "Escape"},
      {Action::EscapeFromField, true, "Escape in a field of the sheet"},
      {Action::ClickBackdrop, true, "a click on the backdrop"},
      {Action::ClickCard, false, "a click on the card"},
      {Action::ClickDone, true, "the content's own answer"},
      {Action::EscapeWithMenu, false, "Escape while a menu is open"},
      {Action::ClickBackdropWithMenu, false, "a backdrop click while a menu is open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SheetScene s;
    // Three frames let the sheet be measured and shown before any action.
    s.frames(3);
    ASSERT_TRUE(s.open);
    const ImRect card(card_window()->Pos, card_window()->Pos + card_window()->Size);
    if (c.action == Action::EscapeWithMenu || c.action == Action::ClickBackdropWithMenu) {
      s.open_menu = true;
      s.frames(2);
      ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel));
    }
    if (c.action == Action::EscapeFromField) {
      s.click_at(s.h.node("Campo da folha").rect.GetCenter());
      ASSERT_EQ(s.h.ui().context()->ActiveId, s.h.node("Campo da folha").id);
    }
    switch (c.action) {
      case Action::Escape:
      case Action::EscapeFromField:
      case Action::EscapeWithMenu:
        s.h.tap(ImGuiKey_Escape);
        s.frames(2);
        break;
      case Action::ClickBackdrop:
      case Action::ClickBackdropWithMenu:
        // Right on the button of the central area: the backdrop covers it.
        s.click_at(s.h.node("Abaixo").rect.GetCenter());
        break;
      // A point 4 inside the card's bottom-right corner, on the card but away from its widgets.
      case Action::ClickCard: s.click_at(ImVec2(card.Max.x - 4.0f, card.Max.y - 4.0f)); break;
      case Action::ClickDone: s.click_at(s.h.node("Pronto").rect.GetCenter()); break;
    }
    EXPECT_EQ(s.open, !c.closes);
    EXPECT_EQ(s.clicks_below, 0) << "nothing under the backdrop takes a click";
  }
}

// An Escape that closes the sheet is not seen by code that runs after the sheet in the same frame.
TEST(ModalSheet, EscapeThatClosesIsConsumed) {
  SheetScene s;
  s.frames(3);
  bool seen_after = false;
  s.h.tap(ImGuiKey_Escape);
  s.h.frame([&] {
    s.draw();
    seen_after = seen_after || escape_pressed();
  });
  EXPECT_FALSE(s.open);
  EXPECT_FALSE(seen_after);
}

// Once the sheet opens, typed text reaches neither the field below, which held focus, nor the
// sheet's field until that field is clicked.
TEST(ModalSheet, AFieldUnderTheSheetStopsTakingTypedText) {
  SheetScene s;
  s.open = false;
  s.frame();
  s.click_at(s.h.node("Campo abaixo").rect.GetCenter());
  s.h.type("ab");
  s.frame();
  ASSERT_EQ(s.below, "ab");
  s.open = true;
  s.frame();
  s.h.type("cd");
  s.frames(2);
  EXPECT_EQ(s.below, "ab");
  EXPECT_TRUE(s.inside.empty());
  // The sheet's own field takes typing once clicked.
  s.click_at(s.h.node("Campo da folha").rect.GetCenter());
  s.h.type("ef");
  s.frame();
  EXPECT_EQ(s.inside, "ef");
  EXPECT_EQ(s.below, "ab");
}

TEST(ModalSheet, BackdropShadowAndCardInBothLooks) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    SheetScene s(dark);
    s.frames(3);
    const Palette& palette = palette_for(dark);
    const ImGuiWindow* w = card_window();
    ASSERT_NE(w, nullptr);
    const ImRect card(w->Pos, w->Pos + w->Size);
    // At most 400 points of content between 20-point margins, centred.
    EXPECT_FLOAT_EQ(card.GetWidth(), kSheetMaxContentWidth + 2.0f * kSheetMargin);
    EXPECT_NEAR(card.GetCenter().x, test_support::kDisplaySize.x / 2.0f, 1.0f);
    EXPECT_NEAR(card.GetCenter().y, test_support::kDisplaySize.y / 2.0f, 1.0f);
    // The backdrop covers the window's corner; the card is filled with the background colour.
    const auto corner = s.h.painted_in(ImRect(ImVec2(0, 0), ImVec2(1, 1)));
    EXPECT_NE(std::find(corner.begin(), corner.end(), sheet_backdrop_color(palette)), corner.end());
    const auto inside = s.h.painted_in(card);
    EXPECT_NE(std::find(inside.begin(), inside.end(), palette.bg), inside.end());
    // The shadow falls below the card (offset 16 down), in translucent black.
    const auto below =
        s.h.painted_in(ImRect(ImVec2(card.Min.x, card.Max.y + 1.0f), ImVec2(card.Max.x, card.Max.y + 30.0f)));
    // Checks for any pure black colour with alpha above 0 in the band from 1 to 30 points below
    // the card.
    EXPECT_TRUE(
        std::any_of(below.begin(), below.end(), [](Color c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a > 0; }));
  }
}

// The first frame of a kind lays the card out hidden and the second shows it. Switching to kind 1
// with 200 points of extra height hides it for one frame, then shows it more than 150 taller.
TEST(ModalSheet, ANewKindIsMeasuredBeforeItIsShown) {
  SheetScene s;
  s.frame();
  EXPECT_TRUE(card_window()->Hidden) << "the first frame lays the card out unseen";
  s.frames(2);
  ASSERT_FALSE(card_window()->Hidden);
  const float short_height = card_window()->Size.y;
  s.kind = 1;
  s.extra_height = 200.0f;
  s.frame();
  EXPECT_TRUE(card_window()->Hidden);
  s.frame();
  EXPECT_FALSE(card_window()->Hidden);
  EXPECT_GT(card_window()->Size.y, short_height + 150.0f) << "shown at its own height from its first visible frame";
  // The same kind again after a closed sheet is measured again too.
  s.open = false;
  s.frame();
  s.open = true;
  s.extra_height = 0.0f;
  s.frame();
  EXPECT_TRUE(card_window()->Hidden);
  s.frame();
  EXPECT_NEAR(card_window()->Size.y, short_height, 1.0f);
}

}  // namespace
}  // namespace vestrel::ui
