// shrink_grey: resize_grey's triangle filter in fixed-point integer arithmetic.
//
// The weights are worked out as stb_image_resize works them out when it shrinks (in float: each
// input sample, edge samples repeated past the border, spreads over the output samples within one
// output pixel of its centre, and each output sample's weights are then scaled to sum to one), and
// rounded to 14-bit integers that sum exactly to one. The input rows behind each output row are
// combined first, into 16-bit values with 8 bits below the grey level, then filtered across. The
// result is within one grey level of stb's float result, at a fraction of its cost.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/import/picture.hpp"

namespace vestrel {
namespace {

constexpr int kWeightBits = 14;
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;
constexpr int kMidFractionBits = 8;

// Each output sample's weights: `count` of them for the input samples from `first[j]` on (all inside
// the input; an output sample with fewer inputs has zero weights at its start).
struct AxisFilter {
  std::uint32_t count = 0;
  std::vector<std::uint32_t> first;
  std::vector<std::uint16_t> weights;  // count per output sample
};

float triangle(float x) {
  x = std::fabs(x);
  return x <= 1.0f ? 1 - x : 0.0f;
}

// `out` at most `in`, both at least 1.
AxisFilter axis_filter(std::uint32_t in, std::uint32_t out) {
  const float scale = static_cast<float>(out) / static_cast<float>(in);
  const float radius = 1 / scale;
  const long margin = static_cast<long>(std::ceil(2 / scale)) / 2;
  // Each output sample's contributions, in input order, by input index (which may lie past either
  // border; such a sample reads the border sample).
  std::vector<std::vector<std::pair<long, float>>> parts(out);
  for (long n = -margin; n < static_cast<long>(in) + margin; ++n) {
    const float centre = static_cast<float>(n) + 0.5f;
    const float out_centre = centre * scale;
    const auto first = static_cast<long>(std::floor((centre - radius) * scale + 0.5));
    const auto last = static_cast<long>(std::floor((centre + radius) * scale - 0.5));
    for (long j = std::max(first, 0L); j <= last && j < static_cast<long>(out); ++j) {
      const float weight = triangle(static_cast<float>(j) + 0.5f - out_centre) * scale;
      if (weight != 0) parts[static_cast<std::size_t>(j)].emplace_back(n, weight);
    }
  }

  // Each output sample's weights by input index: merged at the borders, where indices past them read
  // the border sample, then rounded so that they sum to one exactly (rounded down, then one unit
  // more for those that lost the most).
  std::vector<std::uint32_t> firsts(out);
  std::vector<std::vector<std::uint16_t>> rounded(out);
  const auto clamp = [in](long n) { return static_cast<std::uint32_t>(std::clamp(n, 0L, static_cast<long>(in) - 1)); };
  std::vector<double> merged;
  std::vector<std::pair<double, std::size_t>> losses;
  AxisFilter filter;
  for (std::uint32_t j = 0; j < out; ++j) {
    auto& list = parts[j];
    if (list.empty()) {  // cannot happen for a shrink; the nearest sample keeps the output defined
      list.emplace_back(static_cast<long>((j + 0.5) * in / out), 1.0f);
    }
    float total = 0;
    for (const auto& part : list) total += part.second;
    firsts[j] = clamp(list.front().first);
    merged.assign(clamp(list.back().first) - firsts[j] + 1, 0.0);
    for (const auto& [n, weight] : list) merged[clamp(n) - firsts[j]] += weight / total;
    std::uint32_t sum = 0;
    losses.clear();
    for (std::size_t k = 0; k < merged.size(); ++k) {
      const double exact = merged[k] * kWeightOne;
      const auto weight = static_cast<std::uint32_t>(std::min<double>(std::floor(exact), kWeightOne));
      rounded[j].push_back(static_cast<std::uint16_t>(weight));
      sum += weight;
      losses.emplace_back(exact - weight, k);
    }
    const std::size_t short_by = std::min<std::size_t>(sum < kWeightOne ? kWeightOne - sum : 0, losses.size());
    std::partial_sort(losses.begin(), losses.begin() + static_cast<std::ptrdiff_t>(short_by), losses.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < short_by; ++i) ++rounded[j][losses[i].second];
    filter.count = std::max(filter.count, static_cast<std::uint32_t>(rounded[j].size()));
  }
  // The same number of weights for every output sample, so the inner loops have a fixed length.
  // `count` is at most `in`, as the weights of each sample are for distinct input samples.
  filter.first.resize(out);
  filter.weights.assign(std::size_t{out} * filter.count, 0);
  for (std::uint32_t j = 0; j < out; ++j) {
    const std::uint32_t padding = filter.count - static_cast<std::uint32_t>(rounded[j].size());
    const std::uint32_t shift = std::min(padding, firsts[j]);  // zeros before, as far as the input allows
    filter.first[j] = firsts[j] - shift;
    std::copy(rounded[j].begin(), rounded[j].end(), filter.weights.begin() + std::size_t{j} * filter.count + shift);
  }
  return filter;
}

constexpr int kDrop = kWeightBits - kMidFractionBits;
constexpr int kShift = kWeightBits + kMidFractionBits;

// One output row from the input rows behind it, at the input's width, with 8 bits below the grey
// level: at most 255 times a weight sum of 1 << 14 before the shift.
void filter_rows(const GreyImage& image, const AxisFilter& rows, std::uint32_t y, std::uint32_t* sums,
                 std::uint16_t* mid) {
  const std::size_t width = image.width;
  const std::uint16_t* weights = rows.weights.data() + std::size_t{y} * rows.count;
  const std::uint8_t* source = image.pixels.data() + std::size_t{rows.first[y]} * width;
  for (std::size_t x = 0; x < width; ++x) sums[x] = std::uint32_t{weights[0]} * source[x];
  for (std::uint32_t k = 1; k < rows.count; ++k) {
    const std::uint32_t weight = weights[k];
    source += width;
    for (std::size_t x = 0; x < width; ++x) sums[x] += weight * source[x];
  }
  for (std::size_t x = 0; x < width; ++x) mid[x] = static_cast<std::uint16_t>((sums[x] + (1u << (kDrop - 1))) >> kDrop);
}

// Then across: at most 255 << 8 times a weight sum of 1 << 14, well inside 32 bits.
template <std::uint32_t Count>
void filter_columns(const AxisFilter& columns, std::uint32_t count, const std::uint16_t* mid, std::uint8_t* target,
                    std::uint32_t width) {
  const std::uint16_t* weights = columns.weights.data();
  const std::uint32_t* first = columns.first.data();
  const std::uint32_t n = Count != 0 ? Count : count;
  for (std::uint32_t x = 0; x < width; ++x, weights += n) {
    const std::uint16_t* source = mid + first[x];
    std::uint32_t sum = 0;
    for (std::uint32_t k = 0; k < n; ++k) sum += std::uint32_t{weights[k]} * source[k];
    target[x] = static_cast<std::uint8_t>((sum + (1u << (kShift - 1))) >> kShift);
  }
}

// Exactly half size on both axes: each output sample weighs the four input samples around it by
// 1, 3, 3 and 1 eighths (stb's weights at this scale, exact in float), so 16-bit sums are exact
// and the loops run on twice as many samples at once.
void halve(const GreyImage& image, GreyImage& out) {
  const std::size_t in_width = image.width, width = out.width;
  // One combined row, with the border sample repeated at both ends.
  std::vector<std::uint16_t> column_sums(in_width + 2);
  std::uint16_t* sums = column_sums.data() + 1;
  const auto row = [&](std::size_t y) {
    return image.pixels.data() + std::min<std::size_t>(y, image.height - 1) * in_width;
  };
  for (std::size_t y = 0; y < out.height; ++y) {
    const std::uint8_t* above = row(y == 0 ? 0 : 2 * y - 1);
    const std::uint8_t* top = row(2 * y);
    const std::uint8_t* bottom = row(2 * y + 1);
    const std::uint8_t* below = row(2 * y + 2);
    for (std::size_t x = 0; x < in_width; ++x) {
      sums[x] = static_cast<std::uint16_t>(above[x] + 3 * (top[x] + bottom[x]) + below[x]);
    }
    sums[-1] = sums[0];
    sums[in_width] = sums[in_width - 1];
    // At most 64 × 255 before the division by 64.
    std::uint8_t* target = out.pixels.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      // The pair's own pointer, then -1 on it: an unsigned 2 * x - 1 would wrap the pointer.
      const std::uint16_t* pair = sums + 2 * x;
      const std::uint32_t total = pair[-1] + 3 * (pair[0] + pair[1]) + pair[2];
      target[x] = static_cast<std::uint8_t>((total + 32) >> 6);
    }
  }
}

}  // namespace

GreyImage shrink_grey(const GreyImage& image, std::uint32_t width, std::uint32_t height) {
  if (width > image.width || height > image.height) return resize_grey(image, width, height);
  GreyImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height)};
  // An empty size, or pixels that do not match the size: nothing to filter.
  if (width == 0 || height == 0 || image.pixels.size() != std::size_t{image.width} * image.height) return out;
  if (image.width == 2 * std::size_t{width} && image.height == 2 * std::size_t{height}) {
    halve(image, out);
    return out;
  }
  const AxisFilter rows = axis_filter(image.height, height);
  const AxisFilter columns = axis_filter(image.width, width);
  // The usual counts get loops of a fixed length: 3 to 5 at half size.
  auto across = &filter_columns<0>;
  switch (columns.count) {
    case 2: across = &filter_columns<2>; break;
    case 3: across = &filter_columns<3>; break;
    case 4: across = &filter_columns<4>; break;
    case 5: across = &filter_columns<5>; break;
    case 6: across = &filter_columns<6>; break;
    default: break;
  }
  std::vector<std::uint32_t> sums(image.width);
  std::vector<std::uint16_t> mid(image.width);
  for (std::uint32_t y = 0; y < height; ++y) {
    filter_rows(image, rows, y, sums.data(), mid.data());
    across(columns, columns.count, mid.data(), out.pixels.data() + std::size_t{y} * width, width);
  }
  return out;
}

}  // namespace vestrel
