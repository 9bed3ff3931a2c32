#include <gtest/gtest.h>

#include <algorithm>

#include "support/ui/frame_harness.hpp"
#include "support/ui/toolkit_heap.hpp"

namespace vestrel::ui {
namespace {

using test_support::FrameHarness;

TEST(AnimationStore, StartsAtTheTargetThenMovesLinearlyAndAsksForFrames) {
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
  EXPECT_EQ(values, (std::vector<float>{1.0f, 1.0f})) << "first sight is the target";
  EXPECT_EQ(repaint, (std::vector<bool>{false, false}));
  target = 0.0f;
  values.clear();
  repaint.clear();
  run(6);
  ASSERT_EQ(values.size(), 6u);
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
      if (ImGui::GetFrameCount() < 3) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##typed", text, sizeof text);
    };
    h.frames(3, draw);
    h.type(kTyped);
    h.frames(2, draw);
    ASSERT_EQ(std::string_view(text), kTyped);
    ASSERT_TRUE(heap.holds(kTyped));
  }  // the context goes, and with it every block it held
  EXPECT_GT(freed, 10u);
  EXPECT_EQ(dirty, 0u);
}

TEST(TempStorage, KeptPerWindowAndById) {
  FrameHarness h;
  h.frame([&] {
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

}  // namespace
}  // namespace vestrel::ui
