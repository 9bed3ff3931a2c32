#pragma once
// The texts of the QR codes in a picture (a screen capture, an image file, a copied image).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/import/picture.hpp"

namespace vestrel {

// The QR facility: finds every QR symbol in a grey image and returns the data bytes of each one it
// could decode, in the order found. The production reader is zxing_qr_symbols
// (core/import/zxing_qr_reader.hpp); tests and fuzzing put stand-ins in its place.
using QrSymbolReader = std::function<std::vector<std::string>(const GreyImage&)>;

// Pictures whose larger side is above this get a second look at half size when nothing was found.
inline constexpr std::uint32_t kQrRetryAboveSide = 2400;

struct PictureSize {
  std::uint32_t width;
  std::uint32_t height;
  bool operator==(const PictureSize&) const = default;
};

// The size of the half-size retry, keeping the aspect ratio; none for pictures that get no retry.
std::optional<PictureSize> qr_retry_size(std::uint32_t width, std::uint32_t height);

// The symbols' texts: data that are not valid UTF-8 are left out, and so are repeats.
std::vector<std::string> decode_all_qr_symbols(const GreyImage& image, const QrSymbolReader& reader);

// Each distinct text once, in the order the reader reports them; empty when nothing was read.
std::vector<std::string> decode_qr_texts(Picture picture, const QrSymbolReader& reader);

}  // namespace vestrel
