/*
 * Table-driven tests of the screen capture helpers on a 1920x1080 screen. clamp_to_screen crops an
 * area to the screen, or gives nullopt when nothing is left. convert_to_rgba turns pixels
 * described by a PixelLayout into R, G, B, 255 for each pixel, and refuses bad input without
 * writing anything. The X11 capture, opened on a display that cannot be reached, reports no
 * monitors and no image and does not end the process.
 */
#include <gtest/gtest.h>

#include "platform/screen_capture.hpp"
#include "support/scoped_env.hpp"

namespace vestrel {
namespace {

// One clamp case; expected is nullopt when no pixel of the area lies on the screen.
struct ClampCase {
  const char* name;
  ScreenArea area;
  std::optional<ScreenArea> expected;
};

TEST(ScreenCapture, MonitorAreasAreClampedToTheScreen) {
  // Traces: 1800+400 passes 1920, so the width becomes 1920-1800=120 and the height 1080-1000=80.
  // Origin (-100,-50) moves to (0,0), taking 100 and 50 off the size, which gives 200x50. Areas
  // starting at x=1920 or ending at x=0 touch no column. Widths at the 32-bit maximum still clamp
  // to the whole screen.
  const ClampCase cases[] = {
      {"inside", {10, 20, 100, 50}, ScreenArea{10, 20, 100, 50}},
      {"whole screen", {0, 0, 1920, 1080}, ScreenArea{0, 0, 1920, 1080}},
      {"past the right and bottom", {1800, 1000, 400, 400}, ScreenArea{1800, 1000, 120, 80}},
      {"negative origin", {-100, -50, 300, 100}, ScreenArea{0, 0, 200, 50}},
      {"wholly outside", {1920, 0, 100, 100}, std::nullopt},
      {"left of the screen", {-300, 0, 300, 100}, std::nullopt},
      {"empty", {5, 5, 0, 10}, std::nullopt},
      {"huge", {0, 0, 0xffffffffu, 0xffffffffu}, ScreenArea{0, 0, 1920, 1080}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_to_screen(c.area, 1920, 1080), c.expected) << c.name;
  }
}

// data is one row of two pixels laid out as layout says; expected is those two pixels as RGBA.
struct PixelCase {
  const char* name;
  PixelLayout layout;
  std::vector<std::uint8_t> data;  // two pixels in one row
  std::vector<std::uint8_t> expected;
};

TEST(ScreenCapture, DisplayPixelsBecomeRgba) {
  // Traces: with masks 0xff0000, 0x00ff00 and 0x0000ff and the least significant byte first, bytes
  // 30 20 10 00 read as 0x00102030, giving R 0x10, G 0x20, B 0x30. The spare byte, even 0x99,
  // never reaches alpha, which is always 255. In the 16 bpp case 0xf81f fills the red and blue
  // masks and becomes 255, 0, 255, so a full 5- or 6-bit channel scales to 255. The 24 bpp row
  // ignores its two 0xee padding bytes.
  const PixelCase cases[] = {
      {"32 bpp, least significant byte first",
       {32, 8, false, 0xff0000, 0x00ff00, 0x0000ff},
       {0x30, 0x20, 0x10, 0x00, 0xff, 0x80, 0x01, 0x99},
       {0x10, 0x20, 0x30, 255, 0x01, 0x80, 0xff, 255}},
      {"32 bpp, most significant byte first",
       {32, 8, true, 0xff0000, 0x00ff00, 0x0000ff},
       {0x00, 0x10, 0x20, 0x30, 0x99, 0x01, 0x80, 0xff},
       {0x10, 0x20, 0x30, 255, 0x01, 0x80, 0xff, 255}},
      {"32 bpp with red and blue swapped",
       {32, 8, false, 0x0000ff, 0x00ff00, 0xff0000},
       {0x30, 0x20, 0x10, 0x00, 0xff, 0x80, 0x01, 0x00},
       {0x30, 0x20, 0x10, 255, 0xff, 0x80, 0x01, 255}},
      {"24 bpp packed, rows padded to 4 bytes",
       {24, 8, false, 0xff0000, 0x00ff00, 0x0000ff},
       {0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0xee, 0xee},
       {0x10, 0x20, 0x30, 255, 0x01, 0x02, 0x03, 255}},
      {"16 bpp 5-6-5: full and empty channels",
       {16, 4, false, 0xf800, 0x07e0, 0x001f},
       {0x1f, 0xf8, 0xe0, 0x07},
       {255, 0, 255, 255, 0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    // Eight bytes hold the two RGBA pixels of a 2 by 1 image.
    std::vector<std::uint8_t> out(8);
    ASSERT_TRUE(convert_to_rgba(c.data.data(), c.data.size(), 2, 1, c.layout, out.data())) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(ScreenCapture, ShortOrUnsupportedPixelDataIsRefused) {
  const std::vector<std::uint8_t> data(15, 0);  // two rows of two 32-bit pixels need 16 bytes
  const PixelLayout good{32, 8, false, 0xff0000, 0x00ff00, 0x0000ff};
  struct Case {
    const char* name;
    PixelLayout layout;
    std::uint32_t rows;
  };
  // Each layout below differs from good in one field. Red mask 0xf0f000 has clear bits between set
  // ones, blue mask 0 leaves no blue, 8 bits a pixel is refused, and 4 row bytes cannot hold two
  // 4-byte pixels.
  PixelLayout gap_mask = good;
  gap_mask.red_mask = 0xf0f000;
  PixelLayout no_blue = good;
  no_blue.blue_mask = 0;
  PixelLayout eight_bits = good;
  eight_bits.bits_per_pixel = 8;
  PixelLayout narrow_rows = good;
  narrow_rows.row_bytes = 4;
  const Case cases[] = {
      {"data shorter than two rows", good, 2},
      {"a mask with a gap", gap_mask, 1},
      {"a missing channel", no_blue, 1},
      {"8 bits a pixel", eight_bits, 1},
      {"rows narrower than the pixels", narrow_rows, 1},
  };
  for (const auto& c : cases) {
    // Filled with 7 so any byte written before the refusal would show.
    std::vector<std::uint8_t> out(16, 7);
    EXPECT_FALSE(convert_to_rgba(data.data(), data.size(), 2, c.rows, c.layout, out.data())) << c.name;
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 7)) << c.name << ": nothing written";
  }
}

TEST(ScreenCapture, NoDisplayMeansNoMonitorsAndNoEndOfTheProcess) {
  test_support::ScopedEnv env;
  env.set("DISPLAY", ":4093");  // no server listens there
  // capture is dereferenced below, so opening must give an object even when the display cannot be
  // reached; its queries then answer empty.
  auto capture = open_x11_screen_capture();
  EXPECT_EQ(capture->monitors(), std::nullopt);
  EXPECT_EQ(capture->capture(ScreenArea{0, 0, 10, 10}).has_value(), false);
}

}  // namespace
}  // namespace vestrel
