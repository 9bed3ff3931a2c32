/*
 * Decodes an image file's bytes into an RGBA Picture. The header is read and checked against the
 * size limits before any pixel is decoded. WebP then goes to libwebp and the other formats to
 * stb_decode_rgba, and the decoded size must equal the header's. An animated WebP gives its first
 * frame, drawn onto a transparent canvas of the animation's size. qr_texts_in_image_file builds on
 * decode_image_file.
 */
#include "core/import/image_file.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

#include "core/import/stb_decoding.hpp"

namespace vestrel {
namespace {

// The Picture adopts libwebp's own buffer with WebPFree as its release, so the pixels are not
// copied and are freed by the library that allocated them.
std::optional<Picture> decode_still_webp(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  std::uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  if (!pixels) return std::nullopt;
  // No Picture takes over a buffer with a non-positive size, so it is freed here.
  if (width <= 0 || height <= 0) {
    WebPFree(pixels);
    return std::nullopt;
  }
  return Picture::adopt(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixels, WebPFree);
}

// An animation's first frame on its canvas. The canvas starts transparent (the background colour
// is only a hint, and players start from transparent), and the first frame is drawn at its place
// on it, so neither its blending nor its disposal matter.
std::optional<Picture> decode_webp_first_frame(std::span<const std::uint8_t> bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  // The unique_ptr deletes the demuxer on each return below.
  const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data), WebPDemuxDelete);
  if (!demux) return std::nullopt;
  const std::uint32_t width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  WebPIterator frame{};
  // libwebp numbers frames from 1, so this asks for the first frame. The iterator is released only
  // when this call succeeded, as `release` is made after it.
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return std::nullopt;
  const std::unique_ptr<WebPIterator, decltype(&WebPDemuxReleaseIterator)> release(&frame, WebPDemuxReleaseIterator);
  // The frame must lie wholly on the canvas. The sums are taken in 64 bits so that offset plus
  // width cannot wrap. On a 100-wide canvas, a frame at x_offset 60 and width 50 reaches 110 and
  // is refused.
  if (width == 0 || height == 0 || frame.x_offset < 0 || frame.y_offset < 0 || frame.width <= 0 ||
      frame.height <= 0 || static_cast<std::uint64_t>(frame.x_offset) + static_cast<std::uint64_t>(frame.width) > width ||
      static_cast<std::uint64_t>(frame.y_offset) + static_cast<std::uint64_t>(frame.height) > height) {
    return std::nullopt;
  }
  // The frame's image must be the size its frame header declares: it is decoded straight into
  // its place on the canvas.
  int frame_width = 0, frame_height = 0;
  if (!WebPGetInfo(frame.fragment.bytes, frame.fragment.size, &frame_width, &frame_height) ||
      frame_width != frame.width || frame_height != frame.height) {
    return std::nullopt;
  }
  // A zeroed canvas is transparent black wherever the frame does not cover it.
  const std::size_t stride = std::size_t{width} * 4;
  std::vector<std::uint8_t> canvas(stride * height, 0);
  // The byte offset of the frame's top-left pixel, at 4 bytes a pixel: a frame at (3, 2) on a
  // 10-wide canvas starts at 2 × 40 + 3 × 4 = 92. The canvas stride moves each decoded row to the
  // next canvas row, and canvas.size() - at bounds the write.
  const std::size_t at = static_cast<std::size_t>(frame.y_offset) * stride + static_cast<std::size_t>(frame.x_offset) * 4;
  if (!WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, canvas.data() + at, canvas.size() - at,
                          static_cast<int>(stride))) {
    return std::nullopt;
  }
  return Picture::from_rgba(width, height, std::move(canvas));
}

std::optional<Picture> decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features{};
  // Only the bitstream header is read here; has_animation picks the demuxing path.
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  return features.has_animation ? decode_webp_first_frame(bytes) : decode_still_webp(bytes);
}

}  // namespace

// Samples wider than 8 bits get the smaller budget. For example, 16384 × 1300 = 21,299,200 pixels
// passes for an 8-bit PNG and is refused for a 16-bit one. The product is taken in 64 bits, so two
// 32-bit sides cannot overflow it.
bool within_image_limits(const ImageInfo& info) {
  const std::uint64_t budget = info.bits_per_sample > 8 ? kMaxWideSampleImagePixels : kMaxImagePixels;
  return info.width <= kMaxImageSide && info.height <= kMaxImageSide && std::uint64_t{info.width} * info.height <= budget;
}

std::expected<Picture, ImageFileError> decode_image_file(std::span<const std::uint8_t> bytes) {
  const auto info = read_image_header(bytes);
  if (!info) return std::unexpected(ImageFileError::NotAnImage);
  if (!within_image_limits(*info)) return std::unexpected(ImageFileError::TooLarge);
  // The formats other than WebP are decoded by stb with the header already read.
  auto picture = info->format == ImageFormat::WebP ? decode_webp(bytes) : stb_decode_rgba(bytes, *info);
  if (!picture) return std::unexpected(ImageFileError::NotAnImage);
  // The decoder must agree with the header the size check was made on.
  if (picture->width() != info->width || picture->height() != info->height) {
    return std::unexpected(ImageFileError::NotAnImage);
  }
  return std::move(*picture);
}

std::expected<std::vector<std::string>, ImageFileError> qr_texts_in_image_file(std::span<const std::uint8_t> bytes,
                                                                                const QrSymbolReader& reader) {
  auto picture = decode_image_file(bytes);
  if (!picture) {
    // Only TooLarge becomes an empty list; NotAnImage is passed on.
    if (picture.error() == ImageFileError::TooLarge) return std::vector<std::string>{};
    return std::unexpected(picture.error());
  }
  return decode_qr_texts(std::move(*picture), reader);
}

}  // namespace vestrel
