// ZXing's headers stay in this file: they break when X11's macros are in scope.
#include "core/import/zxing_qr_reader.hpp"

#include <ZXing/ReadBarcode.h>

#include <climits>

#include "core/import/qr_texts.hpp"

namespace vestrel {

std::vector<std::string> zxing_qr_symbols(const GreyImage& image) {
  std::vector<std::string> out;
  // ZXing addresses pixels with int offsets.
  if (image.width == 0 || image.height == 0 || std::size_t{image.width} * image.height > INT_MAX) return out;
  const ZXing::ImageView view(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                              ZXing::ImageFormat::Lum);
  const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
  for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
    // Results that fail ZXing's checks are dropped without any report.
    if (!result.isValid()) continue;
    const auto& bytes = result.bytes();
    out.emplace_back(bytes.begin(), bytes.end());
  }
  return out;
}

std::vector<std::string> decode_qr_texts(Picture picture) {
  // Both wrappers pass zxing_qr_symbols as the decoder to the shared routines of the same name.
  return decode_qr_texts(std::move(picture), zxing_qr_symbols);
}

std::expected<std::vector<std::string>, ImageFileError> qr_texts_in_image_file(std::span<const std::uint8_t> bytes) {
  return qr_texts_in_image_file(bytes, zxing_qr_symbols);
}

}  // namespace vestrel
