// Image files through decoding, grey conversion, the half-size retry and the collection of texts.
// zxing-cpp is built for libstdc++ and cannot be linked here, so a stand-in reader answers with
// texts cut from the grey pixels (often not UTF-8, sometimes repeated).
#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/import/image_file.hpp"
#include "core/import/qr_texts.hpp"
#include "core/text/utf8.hpp"

namespace {

std::vector<std::string> stand_in_reader(const vestrel::GreyImage& image) {
  if (image.pixels.size() != std::size_t{image.width} * image.height) __builtin_trap();
  std::vector<std::string> out;
  const std::size_t row = std::min<std::size_t>(image.width, 64);
  out.emplace_back(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(row));
  out.emplace_back(image.pixels.end() - static_cast<std::ptrdiff_t>(row), image.pixels.end());
  out.push_back(out.front());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Pictures the program would decode but that are too slow for fuzzing are left out; those above
  // the program's own limits still go through, as they stop before decoding.
  if (const auto info = vestrel::read_image_header(bytes)) {
    const std::uint64_t pixels = std::uint64_t{info->width} * info->height;
    if (vestrel::within_image_limits(*info) && pixels > 1'000'000) return 0;
  }
  auto picture = vestrel::decode_image_file(bytes);
  if (!picture) {
    const auto texts = vestrel::qr_texts_in_image_file(bytes, stand_in_reader);
    const bool too_large = picture.error() == vestrel::ImageFileError::TooLarge;
    if (too_large != (texts.has_value() && texts->empty())) __builtin_trap();
    return 0;
  }
  // The resize at sizes of the input's choosing, beside the retry's own, and the integer shrink
  // against it.
  const vestrel::GreyImage grey = vestrel::to_grey(*picture);
  const std::uint32_t width = 1 + size % 97, height = 1 + (size / 97) % 89;
  const auto reference = vestrel::resize_grey(grey, width, height);
  const auto shrunk = vestrel::shrink_grey(grey, std::min(width, grey.width), std::min(height, grey.height));
  if (width <= grey.width && height <= grey.height) {
    if (shrunk.pixels.size() != reference.pixels.size()) __builtin_trap();
    for (std::size_t i = 0; i < shrunk.pixels.size(); ++i) {
      if (std::abs(int{shrunk.pixels[i]} - int{reference.pixels[i]}) > 1) __builtin_trap();
    }
  }
  const auto texts = vestrel::decode_qr_texts(std::move(*picture), stand_in_reader);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!vestrel::is_valid_utf8(texts[i])) __builtin_trap();
    for (std::size_t j = 0; j < i; ++j) {
      if (texts[i] == texts[j]) __builtin_trap();
    }
  }
  return 0;
}
