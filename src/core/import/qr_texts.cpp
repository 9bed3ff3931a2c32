#include "core/import/qr_texts.hpp"

#include <algorithm>
#include <cmath>

#include "core/text/utf8.hpp"

namespace vestrel {

std::optional<PictureSize> qr_retry_size(std::uint32_t width, std::uint32_t height) {
  if (std::max(width, height) <= kQrRetryAboveSide) return std::nullopt;
  const double scale = std::min(static_cast<double>(width / 2) / width, static_cast<double>(height / 2) / height);
  const auto scaled = [scale](std::uint32_t side) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(side * scale)));
  };
  return PictureSize{scaled(width), scaled(height)};
}

std::vector<std::string> decode_all_qr_symbols(const GreyImage& image, const QrSymbolReader& reader) {
  std::vector<std::string> texts;
  if (image.width == 0 || image.height == 0) return texts;
  for (auto& data : reader(image)) {
    if (!is_valid_utf8(data)) continue;
    if (std::find(texts.begin(), texts.end(), data) != texts.end()) continue;
    texts.push_back(std::move(data));
  }
  return texts;
}

std::vector<std::string> decode_qr_texts(Picture picture, const QrSymbolReader& reader) {
  const auto retry = qr_retry_size(picture.width(), picture.height());
  GreyImage grey;
  {
    // The colour pixels are released before detection (unless the caller keeps a copy).
    const Picture owned = std::move(picture);
    grey = to_grey(owned);
  }
  auto texts = decode_all_qr_symbols(grey, reader);
  if (!texts.empty()) return texts;
  if (!retry) return texts;
  // Resizing the grey image rather than the colour picture gives the same pixels up to rounding
  // (compositing, luma and the filter are all linear) at a quarter of the cost.
  return decode_all_qr_symbols(shrink_grey(grey, retry->width, retry->height), reader);
}

}  // namespace vestrel
