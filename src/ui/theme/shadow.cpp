#include "ui/theme/shadow.hpp"

#include <cmath>
#include <numbers>

namespace vestrel::ui {
namespace {

constexpr int kLayers = 16;

// The toolkit's own normal arithmetic for anti-aliased fills (imgui_draw.cpp), so that a fill
// drawn here has exactly the fringe of the same fill drawn by the toolkit.
void normalize_over_zero(float& x, float& y) {
  const float d2 = x * x + y * y;
  if (d2 > 0.0f) {
    const float inv_len = ImRsqrt(d2);
    x *= inv_len;
    y *= inv_len;
  }
}

void fix_normal(float& x, float& y) {
  const float d2 = x * x + y * y;
  if (d2 > 0.000001f) {
    const float inv_len2 = std::fmin(1.0f / d2, 100.0f);
    x *= inv_len2;
    y *= inv_len2;
  }
}

// The corner of `hole` nearest to `p`, seen from the hole's centre: 0 top left, 1 top right,
// 2 bottom right, 3 bottom left (the order in which a rounded rectangle's path goes round).
int quadrant(const ImRect& hole, ImVec2 p) {
  const ImVec2 c = hole.GetCenter();
  if (p.y < c.y) return p.x < c.x ? 0 : 1;
  return p.x < c.x ? 3 : 2;
}

// Fills `rect` with corner radius `radius` in `color` with the same pixels as AddRectFilled, but
// none inside `hole`, which lies within covered_by_fill(rect, radius). The anti-aliased fringe
// is the toolkit's; its inside, a fan there, is here a ring of triangles from the outline to the
// hole's corners, so every pixel outside the hole is covered by the same edges as before.
void fill_rounded_around(ImDrawList* draw, const ImRect& rect, float radius, ImU32 color, const ImRect& hole) {
  if ((color & IM_COL32_A_MASK) == 0) return;
  if (radius < 0.5f) {
    // AddRectFilled draws such a rectangle without a fringe.
    fill_rect_around(draw, rect, hole, color);
    return;
  }
  draw->PathRect(rect.Min, rect.Max, radius);
  const ImVec2* points = draw->_Path.Data;
  const int count = draw->_Path.Size;
  const ImVec2 uv = draw->_Data->TexUvWhitePixel;
  const ImU32 transparent = color & ~IM_COL32_A_MASK;
  const float half_fringe = draw->_FringeScale * 0.5f;

  // The fringe's inner outline and its offsets, as the toolkit computes them.
  ImVector<ImVec2>& scratch = draw->_Data->TempBuffer;
  scratch.resize(count * 3);
  ImVec2* inner = scratch.Data;
  ImVec2* normals = scratch.Data + count;
  ImVec2* offsets = scratch.Data + count * 2;
  for (int i0 = count - 1, i1 = 0; i1 < count; i0 = i1++) {
    float dx = points[i1].x - points[i0].x;
    float dy = points[i1].y - points[i0].y;
    normalize_over_zero(dx, dy);
    normals[i0] = ImVec2(dy, -dx);
  }
  for (int i0 = count - 1, i1 = 0; i1 < count; i0 = i1++) {
    float dm_x = (normals[i0].x + normals[i1].x) * 0.5f;
    float dm_y = (normals[i0].y + normals[i1].y) * 0.5f;
    fix_normal(dm_x, dm_y);
    offsets[i1] = ImVec2(dm_x * half_fringe, dm_y * half_fringe);
    inner[i1] = ImVec2(points[i1].x - offsets[i1].x, points[i1].y - offsets[i1].y);
  }
  // Ring triangles: one per outline edge, and one more at each of the four turns to the hole's
  // next corner.
  int turns = 0;
  for (int k = 0; k < count; ++k) turns += (quadrant(hole, inner[(k + 1) % count]) - quadrant(hole, inner[k]) + 4) % 4;
  const int vtx_count = count * 2 + 4;
  const int idx_count = count * 6 + (count + turns) * 3;
  draw->PrimReserve(idx_count, vtx_count);
  const unsigned int base = draw->_VtxCurrentIdx;
  ImDrawVert* vtx = draw->_VtxWritePtr;
  ImDrawIdx* idx = draw->_IdxWritePtr;
  for (int i0 = count - 1, i1 = 0; i1 < count; i0 = i1++) {
    vtx[0] = ImDrawVert{inner[i1], uv, color};
    vtx[1] = ImDrawVert{ImVec2(points[i1].x + offsets[i1].x, points[i1].y + offsets[i1].y), uv, transparent};
    vtx += 2;
    const auto in0 = static_cast<ImDrawIdx>(base + (i0 << 1));
    const auto in1 = static_cast<ImDrawIdx>(base + (i1 << 1));
    idx[0] = in1;
    idx[1] = in0;
    idx[2] = static_cast<ImDrawIdx>(in0 + 1);
    idx[3] = static_cast<ImDrawIdx>(in0 + 1);
    idx[4] = static_cast<ImDrawIdx>(in1 + 1);
    idx[5] = in1;
    idx += 6;
  }
  const ImVec2 corners[4] = {hole.Min, ImVec2(hole.Max.x, hole.Min.y), hole.Max, ImVec2(hole.Min.x, hole.Max.y)};
  const unsigned int corner_base = base + static_cast<unsigned int>(count * 2);
  for (const ImVec2& c : corners) *vtx++ = ImDrawVert{c, uv, color};
  auto triangle = [&](unsigned int a, unsigned int b, unsigned int c) {
    idx[0] = static_cast<ImDrawIdx>(a);
    idx[1] = static_cast<ImDrawIdx>(b);
    idx[2] = static_cast<ImDrawIdx>(c);
    idx += 3;
  };
  for (int k = 0; k < count; ++k) {
    const int next = (k + 1) % count;
    int q = quadrant(hole, inner[k]);
    const int q_next = quadrant(hole, inner[next]);
    const unsigned int p = base + static_cast<unsigned int>(k << 1);
    const unsigned int p_next = base + static_cast<unsigned int>(next << 1);
    triangle(corner_base + static_cast<unsigned int>(q), p, p_next);
    for (; q != q_next; q = (q + 1) % 4) {
      triangle(corner_base + static_cast<unsigned int>(q), p_next,
               corner_base + static_cast<unsigned int>((q + 1) % 4));
    }
  }
  // Exactly what was reserved.
  IM_ASSERT(vtx == draw->_VtxWritePtr + vtx_count && idx == draw->_IdxWritePtr + idx_count);
  draw->_VtxWritePtr = vtx;
  draw->_IdxWritePtr = idx;
  draw->_VtxCurrentIdx += static_cast<unsigned int>(vtx_count);
  draw->PathClear();
}

bool holds(const ImRect& outer, const ImRect& inner) {
  return inner.Min.x >= outer.Min.x && inner.Min.y >= outer.Min.y && inner.Max.x <= outer.Max.x &&
         inner.Max.y <= outer.Max.y;
}

}  // namespace

ImRect covered_by_fill(const ImRect& rect, float radius) {
  // Two pixels inside the rounded corner's arc: more than its chords and half the fringe take.
  constexpr float kInside = 2.0f;
  const float r = std::fmax(0.0f, radius);
  ImRect covered = rect;
  covered.Expand(-std::fmax(kInside, r - (r - kInside) / std::numbers::sqrt2_v<float>));
  return covered;
}

void fill_rect_around(ImDrawList* draw, const ImRect& rect, const ImRect& hole, ImU32 color) {
  draw->AddRectFilled(rect.Min, ImVec2(rect.Max.x, hole.Min.y), color);
  draw->AddRectFilled(ImVec2(rect.Min.x, hole.Max.y), rect.Max, color);
  draw->AddRectFilled(ImVec2(rect.Min.x, hole.Min.y), ImVec2(hole.Min.x, hole.Max.y), color);
  draw->AddRectFilled(ImVec2(hole.Max.x, hole.Min.y), ImVec2(rect.Max.x, hole.Max.y), color);
}

void draw_shadow(ImDrawList* draw, const ImRect& rect, float radius, ImVec2 offset, float blur, float alpha,
                 const ImRect& covered) {
  if (!(alpha > 0.0f)) return;
  // Each layer's alpha is chosen so that the layers together reach `alpha` where they all overlap.
  const float layer_alpha = 1.0f - std::pow(1.0f - std::fmin(alpha, 1.0f), 1.0f / static_cast<float>(kLayers));
  const ImU32 layer = ImGui::ColorConvertFloat4ToU32(ImVec4(0.0f, 0.0f, 0.0f, layer_alpha));
  const bool leave_out =
      covered.GetWidth() > 0.0f && covered.GetHeight() > 0.0f && (draw->Flags & ImDrawListFlags_AntiAliasedFill) != 0;
  ImRect base = rect;
  base.Translate(offset);
  for (int i = 0; i < kLayers; ++i) {
    const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(kLayers);
    const float expand = blur * (0.5f - t);  // from +blur/2 outside to -blur/2 inside
    ImRect r = base;
    r.Expand(expand);
    if (r.GetWidth() <= 0.0f || r.GetHeight() <= 0.0f) break;
    const float layer_radius = std::fmax(0.0f, radius + expand);
    if (!leave_out) {
      draw->AddRectFilled(r.Min, r.Max, layer, layer_radius);
      continue;
    }
    // A layer wholly under the fill is not drawn; one that overlaps it leaves out the overlap.
    ImRect reach = r;
    reach.Expand(1.0f);
    if (holds(covered, reach)) continue;
    ImRect hole = covered_by_fill(r, layer_radius);
    hole.ClipWithFull(covered);
    if (hole.GetWidth() <= 0.0f || hole.GetHeight() <= 0.0f) {
      draw->AddRectFilled(r.Min, r.Max, layer, layer_radius);
    } else {
      fill_rounded_around(draw, r, layer_radius, layer, hole);
    }
  }
}

}  // namespace vestrel::ui
