// The modal sheet's picture, pixel by pixel: the frame the sheet draws over a striped window
// against the picture it must give, drawn directly: the whole window dimmed, under the card a
// shadow of 16 stacked translucent rounded rectangles (offset 16 down, blur 48, radius 14), and
// the opaque card with its border, whole: its rounded corners and its stroke on every side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/ui/draw_raster.hpp"
#include "support/ui/frame_harness.hpp"
#include "ui/mod/modal_sheet.hpp"
#include "ui/theme/widget_paint.hpp"

namespace vestrel::ui {
namespace {

using test_support::FrameHarness;
using test_support::RgbImage;

// The stacked shadow the sheet has always shown: 16 rounded rectangles, from blur/2 outside the
// moved rectangle to blur/2 inside, each at the alpha that makes them reach `alpha` together.
void stacked_shadow(ImDrawList* draw, const ImRect& rect, float radius, ImVec2 offset, float blur, float alpha) {
  constexpr int kLayers = 16;
  const float layer_alpha = 1.0f - std::pow(1.0f - alpha, 1.0f / static_cast<float>(kLayers));
  const ImU32 layer = ImGui::ColorConvertFloat4ToU32(ImVec4(0.0f, 0.0f, 0.0f, layer_alpha));
  ImRect base = rect;
  base.Translate(offset);
  for (int i = 0; i < kLayers; ++i) {
    const float expand = blur * (0.5f - (static_cast<float>(i) + 0.5f) / static_cast<float>(kLayers));
    ImRect r = base;
    r.Expand(expand);
    if (r.GetWidth() <= 0.0f || r.GetHeight() <= 0.0f) break;
    draw->AddRectFilled(r.Min, r.Max, layer, std::fmax(0.0f, radius + expand));
  }
}

// Vertical stripes of light, dark and coloured fills under everything, so that the dimming and
// the shadow change every stripe they cross.
void stripes(ImVec2 display) {
  static constexpr ImU32 kFills[] = {IM_COL32(255, 255, 255, 255), IM_COL32(20, 20, 24, 255),
                                     IM_COL32(220, 60, 40, 255),   IM_COL32(128, 128, 128, 255),
                                     IM_COL32(40, 120, 230, 255),  IM_COL32(245, 240, 200, 255)};
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRectFullScreen();
  constexpr float kStripe = 37.0f;
  for (int i = 0; static_cast<float>(i) * kStripe < display.x; ++i) {
    draw->AddRectFilled(ImVec2(static_cast<float>(i) * kStripe, 0.0f),
                        ImVec2(static_cast<float>(i + 1) * kStripe, display.y), kFills[i % 6]);
  }
  draw->PopClipRect();
}

void root_window(ImVec2 display, const std::function<void()>& draw) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(display);
  ImGui::Begin("##root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
  draw();
  ImGui::End();
}

RgbImage shown(FrameHarness& h) { return test_support::rasterize(*ImGui::GetDrawData(), h.ui().fonts().atlas(), 0); }

// The largest difference of one colour channel between the two pictures, and where.
struct Difference {
  int most = 0;
  int x = -1;
  int y = -1;
};

Difference compare(const RgbImage& a, const RgbImage& b) {
  Difference d;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int k = 0; k < 3; ++k) {
        const int delta = std::abs(int{a.at(x, y)[k]} - int{b.at(x, y)[k]});
        if (delta > d.most) d = {delta, x, y};
      }
    }
  }
  return d;
}

TEST(ModalSheetLook, SameAsTheStackedShadowUnderTheCardOverTheDimmedWindow) {
  const struct {
    ImVec2 display;
    float content_height;
    const char* name;
  } cases[] = {
      {test_support::kDisplaySize, 300.0f, "the window's own size"},
      {ImVec2(900.0f, 640.0f), 120.0f, "a wide window, a short card"},
      {ImVec2(300.0f, 240.0f), 400.0f, "a small window, the card held inside it"},
  };
  for (const bool dark : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + c.name);
      FrameHarness h(dark);
      const Palette& palette = h.palette();
      const auto sheet_frame = [&] {
        root_window(c.display, [&] { stripes(c.display); });
        (void)show_modal_sheet(h.ui(), palette, 0, [&](bool&) {
          ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, c.content_height));
        });
      };
      for (int i = 0; i < 3; ++i) h.bare_frame(sheet_frame, c.display);
      const ImGuiWindow* card_window = ImGui::FindWindowByName("##vestrel_sheet");
      ASSERT_NE(card_window, nullptr);
      ASSERT_FALSE(card_window->Hidden);
      const ImRect card(card_window->Pos, card_window->Pos + card_window->Size);
      const RgbImage sheet = shown(h);

      // The same picture drawn directly, in a frame without the sheet.
      h.bare_frame(
          [&] {
            root_window(c.display, [&] {
              stripes(c.display);
              ImDrawList* draw = ImGui::GetWindowDrawList();
              draw->PushClipRectFullScreen();
              draw->AddRectFilled(ImVec2(0.0f, 0.0f), c.display, IM_COL32(0, 0, 0, palette.dark ? 150 : 70));
              stacked_shadow(draw, card, 14.0f, ImVec2(0.0f, 16.0f), 48.0f, (palette.dark ? 160.0f : 50.0f) / 255.0f);
              fill_rect(card, palette.bg, 14.0f);
              stroke_rect_inside(card, palette.border, 14.0f);
              draw->PopClipRect();
            });
          },
          c.display);
      const RgbImage expected = shown(h);

      ASSERT_EQ(sheet.width, expected.width);
      ASSERT_EQ(sheet.height, expected.height);
      const Difference d = compare(sheet, expected);
      EXPECT_LE(d.most, 2) << "pixel (" << d.x << ", " << d.y << ") differs by " << d.most << " grey levels";
    }
  }
}

}  // namespace
}  // namespace vestrel::ui
