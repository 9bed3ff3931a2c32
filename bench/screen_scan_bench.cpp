// The screen scan on a 3840x2160 display with one code: a new display connection, the capture of
// every monitor and decode_qr_texts (the scan thread's work without its 350 ms wait), beside the
// bare zxing-cpp ReadBarcodes call on the grey pixels of the same capture. Goal: within 1.5x.
//
// Needs an X display of that size, e.g.
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/release/bench/screen_scan_bench
// The benchmark paints the picture onto the root window itself.
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <optional>

#include "core/import/zxing_qr_reader.hpp"
#include "platform/screen_capture.hpp"
#include "support/import_fixtures/canvas.hpp"
#include "ui/add/screen_scan.hpp"

namespace vestrel {
namespace {

constexpr std::string_view kLink = "otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Example";
constexpr std::uint32_t kWidth = 3840;
constexpr std::uint32_t kHeight = 2160;

// Paints a desktop-like picture with one code onto the root window; false without a display of
// the benchmark's size. The painting connection stays open for the whole run: an Xvfb started
// without -noreset clears the screen when its last client leaves.
bool paint_root_window() {
  int number = 0;
  static xcb_connection_t* const connection = xcb_connect(nullptr, &number);
  bool painted = false;
  if (xcb_connection_has_error(connection) == 0) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen->width_in_pixels == kWidth && screen->height_in_pixels == kHeight && screen->root_depth == 24) {
      test_support::Canvas canvas(kWidth, kHeight);
      canvas.draw_screen_clutter(7);
      canvas.draw_qr(kLink, kWidth / 2, kHeight / 3, kWidth / 480);
      const xcb_gcontext_t gc = xcb_generate_id(connection);
      xcb_create_gc(connection, gc, screen->root, 0, nullptr);
      constexpr std::uint32_t kBand = 16;  // 240 KiB a request: within the core protocol's limit
      std::vector<std::uint8_t> band;
      for (std::uint32_t top = 0; top < kHeight; top += kBand) {
        const std::uint32_t rows = std::min(kBand, kHeight - top);
        band.assign(std::size_t{kWidth} * rows * 4, 0);
        const std::uint8_t* rgba = canvas.rgba().data() + std::size_t{kWidth} * top * 4;
        for (std::size_t i = 0; i < std::size_t{kWidth} * rows; ++i) {  // to blue, green, red, unused
          band[i * 4] = rgba[i * 4 + 2];
          band[i * 4 + 1] = rgba[i * 4 + 1];
          band[i * 4 + 2] = rgba[i * 4];
        }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, gc, kWidth, rows, 0,
                      static_cast<std::int16_t>(top), 0, 24, static_cast<std::uint32_t>(band.size()), band.data());
      }
      xcb_free_gc(connection, gc);
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));  // a round trip
      painted = xcb_connection_has_error(connection) == 0;
    }
  }
  return painted;
}

// The root window's pixels as the scan sees them, once per run.
const std::optional<Picture>& captured_screen() {
  static const std::optional<Picture> picture = []() -> std::optional<Picture> {
    if (!paint_root_window()) return std::nullopt;
    auto capture = open_x11_screen_capture();
    auto monitors = capture->monitors();
    if (!monitors || monitors->empty()) return std::nullopt;
    auto shot = capture->capture(monitors->front());
    if (!shot) return std::nullopt;
    return Picture::from_rgba(shot->width, shot->height, std::vector<std::uint8_t>(shot->rgba.get(), shot->rgba.get() + shot->size));
  }();
  return picture;
}

void ScreenScanCaptureAndDecode(benchmark::State& state) {
  if (!captured_screen()) {
    state.SkipWithError("needs an X display of 3840x2160 at depth 24");
    return;
  }
  const auto decode = [](Picture picture) { return decode_qr_texts(std::move(picture)); };
  std::size_t found = 0;
  for (auto _ : state) {
    auto capture = open_x11_screen_capture();
    const ui::ScanResult result = ui::capture_and_decode(*capture, decode);
    const auto* texts = std::get_if<ui::ScanResult::Texts>(&result.value);
    found = texts ? texts->texts.size() : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["texts"] = static_cast<double>(found);
}

void BareZxingOnTheCapturedPixels(benchmark::State& state) {
  if (!captured_screen()) {
    state.SkipWithError("needs an X display of 3840x2160 at depth 24");
    return;
  }
  const GreyImage grey = to_grey(*captured_screen());
  const ZXing::ImageView view(grey.pixels.data(), static_cast<int>(grey.width), static_cast<int>(grey.height),
                              ZXing::ImageFormat::Lum);
  const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
  std::size_t found = 0;
  for (auto _ : state) {
    found = ZXing::ReadBarcodes(view, hints).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["texts"] = static_cast<double>(found);
}

// The parts: the capture alone, and decode_qr_texts alone on the captured picture.
void ScreenCaptureOnly(benchmark::State& state) {
  if (!captured_screen()) {
    state.SkipWithError("needs an X display of 3840x2160 at depth 24");
    return;
  }
  for (auto _ : state) {
    auto capture = open_x11_screen_capture();
    auto shot = capture->capture(ScreenArea{0, 0, kWidth, kHeight});
    benchmark::DoNotOptimize(shot);
  }
}

void DecodeQrTextsOnTheCapturedPixels(benchmark::State& state) {
  if (!captured_screen()) {
    state.SkipWithError("needs an X display of 3840x2160 at depth 24");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(decode_qr_texts(*captured_screen()).size());
}

BENCHMARK(ScreenCaptureOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeQrTextsOnTheCapturedPixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScreenScanCaptureAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareZxingOnTheCapturedPixels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vestrel
