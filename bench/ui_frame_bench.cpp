// CPU time of one frame of the widget gallery on a headless toolkit context (NewFrame ... Render,
// no GPU), beside the bare frame (one empty window) as the baseline. The whole frame of the real
// window later has a budget of 2 ms.
#include <benchmark/benchmark.h>

#include "support/ui/frame_harness.hpp"
#include "support/ui/gallery.hpp"

namespace {

using vestrel::test_support::FrameHarness;
using vestrel::test_support::GalleryState;

void BM_BareFrame(benchmark::State& state) {
  FrameHarness h;
  for (auto _ : state) h.frame([] {});
}
BENCHMARK(BM_BareFrame);

void BM_GalleryFrame(benchmark::State& state) {
  FrameHarness h;
  GalleryState gallery;
  const auto draw = [&] { draw_gallery(h.ui(), h.palette(), gallery); };
  h.frames(2, draw);
  for (auto _ : state) h.frame(draw);
}
BENCHMARK(BM_GalleryFrame);

// The pointer over a button: hover animation and tooltip work included.
void BM_GalleryFrameHovered(benchmark::State& state) {
  FrameHarness h;
  GalleryState gallery;
  const auto draw = [&] { draw_gallery(h.ui(), h.palette(), gallery); };
  h.frame(draw);
  h.move_to(h.node("Cancelar").rect.GetCenter());
  h.frames(2, draw);
  for (auto _ : state) h.frame(draw);
}
BENCHMARK(BM_GalleryFrameHovered);

}  // namespace
