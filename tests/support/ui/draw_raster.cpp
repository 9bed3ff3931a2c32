/*
 * Rasterizes the toolkit's draw data in software into an RGB image. rasterize clears the image,
 * turns each draw command's clip rectangle into an integer scissor and passes every index triple
 * to draw_triangle. draw_triangle walks the pixel centres in the triangle's bounding box and tests
 * each against the three edge functions. For covered centres it blends the interpolated vertex
 * colour, scaled by the atlas coverage at the interpolated texture coordinate, over the pixel
 * already stored. Commands are drawn in list order, so later triangles cover earlier ones.
 */
#include "support/ui/draw_raster.hpp"

#include <algorithm>
#include <cmath>

namespace vestrel::test_support {
namespace {

// Colour channels scaled to the range 0 to 1.
struct Rgba {
  double r, g, b, a;
};

Rgba unpack(ImU32 c) {
  return {static_cast<double>((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0,
          static_cast<double>((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0,
          static_cast<double>((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0,
          static_cast<double>((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0};
}

// The atlas's coverage at (u, v), filtered linearly between texel centres, edges clamped.
double coverage(const ImFontAtlas& atlas, double u, double v) {
  const int w = atlas.TexWidth;
  const int h = atlas.TexHeight;
  // With no alpha pixels the atlas adds no coverage, so only the vertex alpha counts.
  if (atlas.TexPixelsAlpha8 == nullptr || w <= 0 || h <= 0) return 1.0;
  // Texel centres sit at half-integer positions: u = 0.5 on a 4-texel-wide atlas gives x = 1.5, so
  // x0 = 1, fx = 0.5 and texels 1 and 2 weigh equally.
  const double x = u * w - 0.5;
  const double y = v * h - 0.5;
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0;
  const double fy = y - y0;
  auto texel = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, w - 1);
    ty = std::clamp(ty, 0, h - 1);
    return atlas.TexPixelsAlpha8[static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) +
                                 static_cast<std::size_t>(tx)] /
           255.0;
  };
  return (texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy) +
         (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy;
}

// Twice the signed area of triangle a, b, p: zero when p lies on the line through a and b, with
// the sign telling which side.
double edge(const ImVec2& a, const ImVec2& b, double px, double py) {
  return (static_cast<double>(b.x) - a.x) * (py - a.y) - (static_cast<double>(b.y) - a.y) * (px - a.x);
}

// A pixel centre exactly on an edge belongs to one of the two triangles sharing it.
bool owns_edge(const ImVec2& a, const ImVec2& b) {
  // Two triangles sharing an edge walk it in opposite directions, so exactly one of them sees dy <
  // 0 (or, for a horizontal edge, dx > 0), and the centre is drawn once.
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return dy < 0.0f || (dy == 0.0f && dx > 0.0f);
}

// Clamped before rounding, so 0.5 gives lround(127.5) = 128 and values outside 0 to 1 saturate.
std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

struct Scissor {
  // Half-open pixel range: x0 and y0 are included, x1 and y1 are excluded.
  int x0, y0, x1, y1;
};

void draw_triangle(RgbImage& image, const ImFontAtlas& atlas, const Scissor& clip, const ImDrawVert& v0, ImDrawVert v1,
                   ImDrawVert v2) {
  double area = edge(v0.pos, v1.pos, v2.pos.x, v2.pos.y);
  // A degenerate triangle covers no pixel.
  if (area == 0.0) return;
  // Reordering makes the winding positive, so every barycentric weight below is non-negative
  // inside, whatever order the indices came in.
  if (area < 0.0) {
    std::swap(v1, v2);
    area = -area;
  }
  const ImDrawVert* v[3] = {&v0, &v1, &v2};
  const float min_x = std::min({v0.pos.x, v1.pos.x, v2.pos.x});
  const float max_x = std::max({v0.pos.x, v1.pos.x, v2.pos.x});
  const float min_y = std::min({v0.pos.y, v1.pos.y, v2.pos.y});
  const float max_y = std::max({v0.pos.y, v1.pos.y, v2.pos.y});
  // The box is widened by half a pixel each way and cut to the scissor; the edge tests below
  // decide which centres are really covered.
  const int x0 = std::max(clip.x0, static_cast<int>(std::floor(min_x - 0.5f)));
  const int x1 = std::min(clip.x1, static_cast<int>(std::ceil(max_x + 0.5f)));
  const int y0 = std::max(clip.y0, static_cast<int>(std::floor(min_y - 0.5f)));
  const int y1 = std::min(clip.y1, static_cast<int>(std::ceil(max_y + 0.5f)));
  const Rgba c[3] = {unpack(v0.col), unpack(v1.col), unpack(v2.col)};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      double w[3];
      bool inside = true;
      for (int e = 0; e < 3 && inside; ++e) {
        const ImVec2& a = v[(e + 1) % 3]->pos;
        const ImVec2& b = v[(e + 2) % 3]->pos;
        // w[e] is the weight of the vertex opposite edge e: at p = v0, edge(v1, v2) equals area,
        // so l0 is 1 there.
        w[e] = edge(a, b, px, py);
        inside = w[e] > 0.0 || (w[e] == 0.0 && owns_edge(a, b));
      }
      if (!inside) continue;
      const double l0 = w[0] / area;
      const double l1 = w[1] / area;
      const double l2 = w[2] / area;
      const double u = l0 * v0.uv.x + l1 * v1.uv.x + l2 * v2.uv.x;
      const double tv = l0 * v0.uv.y + l1 * v1.uv.y + l2 * v2.uv.y;
      const double alpha = (l0 * c[0].a + l1 * c[1].a + l2 * c[2].a) * coverage(atlas, u, tv);
      const double src[3] = {l0 * c[0].r + l1 * c[1].r + l2 * c[2].r, l0 * c[0].g + l1 * c[1].g + l2 * c[2].g,
                             l0 * c[0].b + l1 * c[1].b + l2 * c[2].b};
      std::uint8_t* dst =
          image.rgb.data() +
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 3;
      // Source over: the vertex alpha times the atlas coverage weighs the new colour against the
      // byte already stored.
      for (int k = 0; k < 3; ++k) dst[k] = to_byte(src[k] * alpha + (dst[k] / 255.0) * (1.0 - alpha));
    }
  }
}

}  // namespace

RgbImage rasterize(const ImDrawData& data, const ImFontAtlas& atlas, std::uint32_t clear) {
  RgbImage image;
  // The display size is truncated, so 460.7 by 700 gives a 460 by 700 image.
  image.width = static_cast<int>(data.DisplaySize.x);
  image.height = static_cast<int>(data.DisplaySize.y);
  image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
    // clear is read as 0xRRGGBB with its top byte ignored: 0x1E2024 gives the bytes 0x1E, 0x20 and
    // 0x24.
    image.rgb[i] = static_cast<std::uint8_t>(clear >> 16);
    image.rgb[i + 1] = static_cast<std::uint8_t>(clear >> 8);
    image.rgb[i + 2] = static_cast<std::uint8_t>(clear);
  }
  for (const ImDrawList* list : data.CmdLists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Callback commands carry no triangles to draw here.
      if (cmd.UserCallback != nullptr) continue;
      // As the renderer's scissor: the clip rectangle's corner and size, each truncated.
      const float cx = cmd.ClipRect.x - data.DisplayPos.x;
      const float cy = cmd.ClipRect.y - data.DisplayPos.y;
      const float cw = cmd.ClipRect.z - cmd.ClipRect.x;
      const float ch = cmd.ClipRect.w - cmd.ClipRect.y;
      // An empty or inverted clip rectangle draws nothing.
      if (cw <= 0.0f || ch <= 0.0f) continue;
      Scissor clip{static_cast<int>(cx), static_cast<int>(cy), 0, 0};
      // For a ClipRect with x from 10.7 to 110.2 and DisplayPos 0, x0 = 10 and the width 99.5
      // truncates to 99, so columns 10 to 108 are drawn.
      clip.x1 = std::min(image.width, clip.x0 + static_cast<int>(cw));
      clip.y1 = std::min(image.height, clip.y0 + static_cast<int>(ch));
      clip.x0 = std::max(clip.x0, 0);
      clip.y0 = std::max(clip.y0, 0);
      // The test i + 2 < ElemCount drops trailing indices that do not make a whole triangle.
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset + i;
        // Indices count from the command's VtxOffset within the list's vertex buffer.
        const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
        draw_triangle(image, atlas, clip, vtx[idx[0]], vtx[idx[1]], vtx[idx[2]]);
      }
    }
  }
  return image;
}

}  // namespace vestrel::test_support
