// The screen scan against a real X display: a code painted on the root window is found by the
// XCB capture and the program's decoder. Runs under Xvfb (label "xvfb"); skipped elsewhere.
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/import/zxing_qr_reader.hpp"
#include "support/import_fixtures/canvas.hpp"
#include "ui/add/screen_scan.hpp"

namespace vestrel::ui {
namespace {

constexpr std::string_view kLink = "otpauth://totp/Painted:me@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Painted";

// A connection that paints the root window and stays open while the test runs (an Xvfb started
// without -noreset clears the screen when its last client leaves).
class RootPainter {
 public:
  RootPainter() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~RootPainter() { xcb_disconnect(connection_); }
  RootPainter(const RootPainter&) = delete;
  RootPainter& operator=(const RootPainter&) = delete;

  xcb_screen_t* screen() const {
    if (xcb_connection_has_error(connection_) != 0) return nullptr;
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }

  // Paints the canvas at (x, y); 24-bit displays only.
  void paint(const test_support::Canvas& canvas, std::int16_t x, std::int16_t y) {
    xcb_screen_t* root = screen();
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, root->root, 0, nullptr);
    std::vector<std::uint8_t> row(std::size_t{canvas.width()} * 4);
    for (std::uint32_t line = 0; line < canvas.height(); ++line) {
      const std::uint8_t* rgba = canvas.rgba().data() + std::size_t{canvas.width()} * line * 4;
      for (std::uint32_t i = 0; i < canvas.width(); ++i) {
        row[i * 4] = rgba[i * 4 + 2];
        row[i * 4 + 1] = rgba[i * 4 + 1];
        row[i * 4 + 2] = rgba[i * 4];
        row[i * 4 + 3] = 0;
      }
      xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root->root, gc, static_cast<std::uint16_t>(canvas.width()),
                    1, x, static_cast<std::int16_t>(y + static_cast<std::int16_t>(line)), 0, 24,
                    static_cast<std::uint32_t>(row.size()), row.data());
    }
    xcb_free_gc(connection_, gc);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  xcb_connection_t* connection_;
};

TEST(X11ScreenScan, APaintedCodeIsFoundOnTheScreen) {
  if (std::getenv("VESTREL_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb (VESTREL_XVFB=1)";
  RootPainter painter;
  ASSERT_NE(painter.screen(), nullptr) << "no X display";
  ASSERT_EQ(painter.screen()->root_depth, 24);
  test_support::Canvas canvas(300, 300);
  canvas.draw_qr(kLink, 40, 40, 3);
  painter.paint(canvas, 50, 60);

  auto capture = open_x11_screen_capture();
  const auto monitors = capture->monitors();
  ASSERT_TRUE(monitors);
  ASSERT_FALSE(monitors->empty());
  const ScanResult result =
      capture_and_decode(*capture, [](Picture picture) { return decode_qr_texts(std::move(picture)); });
  ASSERT_TRUE(std::holds_alternative<ScanResult::Texts>(result.value));
  EXPECT_EQ(std::get<ScanResult::Texts>(result.value).texts, std::vector<std::string>{std::string(kLink)});

  // A monitor reaching past the screen is cut to it.
  const xcb_screen_t* screen = painter.screen();
  const auto shot = capture->capture(ScreenArea{-10, -10, 100000, 100000});
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, screen->width_in_pixels);
  EXPECT_EQ(shot->height, screen->height_in_pixels);
}

}  // namespace
}  // namespace vestrel::ui
