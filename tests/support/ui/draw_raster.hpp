#pragma once
// A small software rasterizer of the toolkit's draw data, for tests that compare what a frame
// shows pixel by pixel: triangles with their vertex colours, the font atlas read as white with
// its coverage as alpha (linear filtering; every texture is taken to be the atlas), clip rectangles as the OpenGL
// renderer's scissor, and blending as the renderer's (source alpha over), into 8-bit RGB.
#include <imgui.h>

#include <cstdint>
#include <vector>

namespace vestrel::test_support {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel

  [[nodiscard]] const std::uint8_t* at(int x, int y) const {
    return rgb.data() +
           (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

// The frame `data` drawn over a window cleared to `clear` (0xRRGGBB).
RgbImage rasterize(const ImDrawData& data, const ImFontAtlas& atlas, std::uint32_t clear);

}  // namespace vestrel::test_support
