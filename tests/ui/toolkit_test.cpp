/*
 * Tests toolkit-wide services of the UI layer through FrameHarness. It covers the per-id animation
 * store, the heap hook that checks freed toolkit memory is zeroed, temporary storage kept per
 * window, and frames drawn more than once when the font atlas meets new characters. Each test
 * drives whole frames and inspects values, repaint requests or freed blocks between them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text/utf8.hpp"
#include "support/ui/frame_harness.hpp"
#include "support/ui/toolkit_heap.hpp"
#include "ui/theme/buttons.hpp"
#include "ui/theme/inputs.hpp"

namespace vestrel::ui {
namespace {

using test_support::FrameHarness;

TEST(AnimationStore, StartsAtTheTargetThenMovesLinearlyAndAsksForFrames) {
  // Frames are 0.05 s apart, so a 0.2 s animation moves 0.25 per frame.
  FrameHarness h(true, 0.05f);
  float target = 1.0f;
  std::vector<float> values;
  std::vector<bool> repaint;
  auto draw = [&] { values.push_back(h.ui().animate(42, target, 0.2f)); };
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) {
      h.frame(draw);
      repaint.push_back(h.ui().repaint_requested());
    }
  };
  run(2);
  // An id seen for the first time starts at its target and asks for no further frames.
  EXPECT_EQ(values, (std::vector<float>{1.0f, 1.0f})) << "first sight is the target";
  EXPECT_EQ(repaint, (std::vector<bool>{false, false}));
  target = 0.0f;
  values.clear();
  repaint.clear();
  run(6);
  ASSERT_EQ(values.size(), 6u);
  // After the target drops to 0, the first frame still returns 1. It then steps 0.25 per frame
  // until it reaches 0, and repaint requests stop there.
  const float expected[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(values[i], expected[i], 1e-3) << i;
  EXPECT_EQ(repaint, (std::vector<bool>{true, true, true, true, false, false}));
  // Turning back midway continues from where it is, at the same speed.
  target = 1.0f;
  values.clear();
  h.frame(draw);
  target = 0.0f;
  h.frame(draw);
  h.frame(draw);
  // Reversing midway does not replay a full 0.2 s run: two frames after turning back, the value is
  // at 0 again.
  EXPECT_NEAR(values.back(), 0.0f, 1e-3);
}

TEST(ToolkitHeap, EveryBlockTheToolkitFreesIsZeroFilledFirst) {
  constexpr std::string_view kTyped = "a text long enough to make the editor grow its buffers: M3TDLSZQ";
  test_support::ToolkitHeapWatch heap;
  std::size_t freed = 0;
  std::size_t dirty = 0;
  heap.watch_freed([&](std::span<const std::byte> block) {
    ++freed;
    if (std::any_of(block.begin(), block.end(), [](std::byte b) { return b != std::byte{0}; })) ++dirty;
  });
  {
    FrameHarness h;
    char text[256] = "";
    auto draw = [&] {
      // Focus is requested in the first frames so that typed characters go to this field.
      if (ImGui::GetFrameCount() < 3) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##typed", text, sizeof text);
    };
    h.frames(3, draw);
    h.type(kTyped);
    h.frames(2, draw);
    ASSERT_EQ(std::string_view(text), kTyped);
    // The typed text must be present in the toolkit heap, so the wipe check below covers a block
    // that held it.
    ASSERT_TRUE(heap.holds(kTyped));
  }  // the context goes, and with it every block it held
  // More than ten frees ensures the zero-fill check saw real traffic.
  EXPECT_GT(freed, 10u);
  EXPECT_EQ(dirty, 0u);
}

TEST(TempStorage, KeptPerWindowAndById) {
  FrameHarness h;
  h.frame([&] {
    // temp(id, initial) returns a reference kept per window and id. The initial value only fills a
    // new slot, so "root!" lasts into the next frame, while window "other" gets its own slot under
    // the same id.
    h.ui().temp<std::string>(7, "root") += "!";
    ImGui::Begin("other");
    EXPECT_EQ(h.ui().temp<std::string>(7, "other"), "other");
    EXPECT_EQ(h.ui().temp<int>(8, 5), 5);
    ImGui::End();
  });
  h.frame([&] {
    EXPECT_EQ(h.ui().temp<std::string>(7), "root!");
    h.ui().temp_remove(7);
    EXPECT_EQ(h.ui().temp<std::string>(7, "fresh"), "fresh");
    // Another type under the same id starts over.
    EXPECT_EQ(h.ui().temp<int>(7, 3), 3);
  });
}

// A frame that meets characters the atlas lacks is drawn again before it is shown. The input it
// handled acts once: the passes after the first see none of it again.
TEST(FrameDrawnAgain, ItsInputActsOnce) {
  FrameHarness h;
  // Incremented on every pass, so each pass draws a character not drawn before and every frame
  // finds a glyph the atlas lacks.
  char32_t unseen = 0xAC00;  // Hangul syllables: met by no other frame
  int passes = 0;
  int clicks = 0;
  bool on = false;
  int flips = 0;
  std::string text = "abc";
  int submits = 0;
  const auto draw = [&] {
    ++passes;
    caption_label(h.ui(), h.palette().text, utf8_of(unseen++));
    if (primary_button(h.ui(), h.palette(), "Continuar", true, 200.0f).clicked) ++clicks;
    if (toggle_switch(h.ui(), h.palette(), on, "Notificações").changed) ++flips;
    const Response field = text_field(h.ui(), h.palette(), text, "Campo", false, 300.0f);
    if (field.lost_focus && enter_pressed()) ++submits;
  };
  const auto frame = [&] {
    passes = 0;
    h.frame(draw);
    EXPECT_GT(passes, 1) << "every frame is drawn again before it is shown";
  };
  const auto click = [&](std::string_view name) {
    h.move_to(h.node(name).rect.GetCenter());
    frame();
    h.mouse(true);
    frame();
    h.mouse(false);
    for (int i = 0; i < 3; ++i) frame();
  };
  frame();
  click("Continuar");
  EXPECT_EQ(clicks, 1);
  click("Notificações");
  EXPECT_TRUE(on);
  EXPECT_EQ(flips, 1);
  click("Campo");
  h.type("d");
  frame();
  h.tap(ImGuiKey_Enter);
  for (int i = 0; i < 3; ++i) frame();
  // Each input is counted once, despite several passes per frame.
  EXPECT_EQ(text, "abcd") << "typed once";
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(flips, 1);
}

}  // namespace
}  // namespace vestrel::ui
