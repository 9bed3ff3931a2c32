// decode_qr_texts on screen-like pictures, beside one bare zxing-cpp ReadBarcodes call on the same
// grey pixels. Goals: decode_qr_texts within 1.3x of the bare call where a code is found at full
// size, and within 1.5x on a 4K picture without a code (which pays for the half-size retry: its
// resize and a second detection on a quarter of the pixels). Under load, compare runs made with
// --benchmark_enable_random_interleaving=true and several repetitions.
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <map>
#include <tuple>

#include "core/import/qr_texts.hpp"
#include "core/import/zxing_qr_reader.hpp"
#include "support/import_fixtures/canvas.hpp"

namespace vestrel {
namespace {

constexpr std::string_view kLink = "otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Example";

// A desktop with windows and text-like strokes, and optionally one code on a light card.
const test_support::Canvas& screen(std::uint32_t width, std::uint32_t height, bool with_code) {
  static std::map<std::tuple<std::uint32_t, std::uint32_t, bool>, test_support::Canvas> cache;
  const auto key = std::tuple{width, height, with_code};
  auto found = cache.find(key);
  if (found == cache.end()) {
    test_support::Canvas canvas(width, height);
    canvas.draw_screen_clutter(7);
    if (with_code) canvas.draw_qr(kLink, width / 2, height / 3, width / 480);
    found = cache.emplace(key, std::move(canvas)).first;
  }
  return found->second;
}

void DecodeQrTexts(benchmark::State& state) {
  const auto& canvas = screen(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
                              state.range(2) != 0);
  const Picture picture = canvas.picture();
  std::size_t found = 0;
  for (auto _ : state) {
    found = decode_qr_texts(picture).size();  // copies share the pixels
    benchmark::DoNotOptimize(found);
  }
  state.counters["texts"] = static_cast<double>(found);
}

void BareZxingReadBarcodes(benchmark::State& state) {
  const auto& canvas = screen(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
                              state.range(2) != 0);
  const GreyImage grey = to_grey(canvas.picture());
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

// The retry's own detection: the bare call on the half-size grey image of a 4K screen without a
// code. With the bare call at full size, the floor of decode_qr_texts on such a picture.
void BareZxingHalfSize(benchmark::State& state) {
  const GreyImage grey = to_grey(screen(3840, 2160, false).picture());
  const auto size = *qr_retry_size(grey.width, grey.height);
  const GreyImage half = shrink_grey(grey, size.width, size.height);
  const ZXing::ImageView view(half.pixels.data(), static_cast<int>(half.width), static_cast<int>(half.height),
                              ZXing::ImageFormat::Lum);
  const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
  for (auto _ : state) benchmark::DoNotOptimize(ZXing::ReadBarcodes(view, hints).size());
}

// The two steps decode_qr_texts adds around detection: the grey conversion, and for large pictures
// without a code the resize of the half-size retry.
void GreyConversion(benchmark::State& state) {
  const Picture picture = screen(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1)),
                                 state.range(2) != 0)
                              .picture();
  for (auto _ : state) benchmark::DoNotOptimize(to_grey(picture).pixels.data());
}

// The retry's integer resize, beside stb_image_resize's float one that it stands in for.
void HalfSizeShrink(benchmark::State& state) {
  const GreyImage grey = to_grey(screen(3840, 2160, false).picture());
  const auto size = *qr_retry_size(grey.width, grey.height);
  for (auto _ : state) benchmark::DoNotOptimize(shrink_grey(grey, size.width, size.height).pixels.data());
}

void HalfSizeStbResize(benchmark::State& state) {
  const GreyImage grey = to_grey(screen(3840, 2160, false).picture());
  const auto size = *qr_retry_size(grey.width, grey.height);
  for (auto _ : state) benchmark::DoNotOptimize(resize_grey(grey, size.width, size.height).pixels.data());
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"width", "height", "code"});
  for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (int code : {1, 0}) b->Args({w, h, code});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(DecodeQrTexts)->Apply(Sizes);
BENCHMARK(BareZxingReadBarcodes)->Apply(Sizes);
BENCHMARK(BareZxingHalfSize)->Unit(benchmark::kMillisecond);
BENCHMARK(GreyConversion)->Args({3840, 2160, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(HalfSizeShrink)->Unit(benchmark::kMillisecond);
BENCHMARK(HalfSizeStbResize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vestrel
