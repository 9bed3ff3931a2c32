/*
 * Turns a Canvas's RGBA pixels into encoded image files held in memory, and builds PNG byte
 * sequences from a chosen header and chunks. The stb writers stream their output through append_to
 * into a vector, and checked turns an empty result into an exception. WebP output is copied out of
 * libwebp's buffer, which is then freed. write_gif builds every byte itself: a grey palette, then
 * the canvas's grey levels as 9-bit LZW codes through GifCodeWriter. png_with_raw_data compresses
 * caller-given rows with stb's zlib and wraps them with png_header_only and png_chunk.
 */
#include "support/import_fixtures/image_writers.hpp"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace vestrel::test_support {
namespace {

// Callback for stb's *_to_func writers: each call appends one piece of output to the vector passed
// as context, so the whole file builds up in order.
void append_to(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

int w(const Canvas& c) { return static_cast<int>(c.width()); }
int h(const Canvas& c) { return static_cast<int>(c.height()); }

// A write that emitted no bytes throws here rather than yielding an empty fixture.
std::vector<std::uint8_t> checked(std::vector<std::uint8_t> out) {
  if (out.empty()) throw std::runtime_error("image writer failed");
  return out;
}

// Little-endian 16 bits, as GIF stores its sizes; bits above 0xFFFF are lost.
void put_u16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Big-endian 32 bits, as PNG stores lengths and sizes.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// LZW codes of a fixed 9 bits, LSB first, in sub-blocks of at most 255 bytes.
class GifCodeWriter {
 public:
  // Puts a 9-bit code above the pending bits and flushes each whole byte, low byte first. For
  // example, code(256) from empty writes one byte 0x00 and leaves value 1 pending with bits_ at 1.
  void code(unsigned value) {
    buffer_ |= value << bits_;
    bits_ += 9;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }
  // Call once, after the last code: flushes the partial byte, then frames the bytes as GIF
  // sub-blocks of a length byte and up to 255 bytes, ending with a zero-length block. 600 bytes
  // become blocks of 255, 255 and 90.
  void finish_into(std::vector<std::uint8_t>& out) {
    if (bits_ > 0) bytes_.push_back(static_cast<std::uint8_t>(buffer_ & 0xFF));
    for (std::size_t at = 0; at < bytes_.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, bytes_.size() - at);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  // Pending bits, lowest first; bits_ is below 8 between calls, so buffer_ never holds more than
  // 16 bits.
  unsigned buffer_ = 0;
  int bits_ = 0;
};

}  // namespace

std::vector<std::uint8_t> write_png(const Canvas& canvas) {
  std::vector<std::uint8_t> out;
  // Rows are packed, so the stride is width * 4 bytes.
  stbi_write_png_to_func(append_to, &out, w(canvas), h(canvas), 4, canvas.rgba().data(), w(canvas) * 4);
  return checked(std::move(out));
}

std::vector<std::uint8_t> write_jpeg(const Canvas& canvas) {
  std::vector<std::uint8_t> out;
  // Quality 95; JPEG keeps no alpha, so only colour survives.
  stbi_write_jpg_to_func(append_to, &out, w(canvas), h(canvas), 4, canvas.rgba().data(), 95);
  return checked(std::move(out));
}

std::vector<std::uint8_t> write_bmp(const Canvas& canvas) {
  std::vector<std::uint8_t> out;
  stbi_write_bmp_to_func(append_to, &out, w(canvas), h(canvas), 4, canvas.rgba().data());
  return checked(std::move(out));
}

std::vector<std::uint8_t> write_webp(const Canvas& canvas) {
  std::uint8_t* encoded = nullptr;
  // On failure the size is 0, so out is empty and checked throws.
  const std::size_t size = WebPEncodeLosslessRGBA(canvas.rgba().data(), w(canvas), h(canvas), w(canvas) * 4, &encoded);
  std::vector<std::uint8_t> out(encoded, encoded + size);
  WebPFree(encoded);
  return checked(std::move(out));
}

std::vector<std::uint8_t> write_animated_webp(std::uint32_t width, std::uint32_t height,
                                              const std::vector<WebPFrame>& frames) {
  // The mux is deleted on every exit, the throws below included.
  const std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxNew(), WebPMuxDelete);
  if (!mux || WebPMuxSetCanvasSize(mux.get(), static_cast<int>(width), static_cast<int>(height)) != WEBP_MUX_OK) {
    throw std::runtime_error("WebP mux set-up failed");
  }
  const WebPMuxAnimParams params{0xFFFFFFFF, 0};  // a white background (a hint only), looping for ever
  if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK) throw std::runtime_error("WebP mux set-up failed");
  for (const auto& frame : frames) {
    const Canvas& picture = *frame.picture;
    std::uint8_t* encoded = nullptr;
    // Lossy frames use quality 90.
    const std::size_t size =
        frame.lossy ? WebPEncodeRGBA(picture.rgba().data(), w(picture), h(picture), w(picture) * 4, 90, &encoded)
                    : WebPEncodeLosslessRGBA(picture.rgba().data(), w(picture), h(picture), w(picture) * 4, &encoded);
    if (size == 0) throw std::runtime_error("WebP encoding failed");
    WebPMuxFrameInfo info{};
    // The mux copies the bitstream (copy_data is 1 below), so encoded can be freed right after the
    // push.
    info.bitstream = WebPData{encoded, size};
    // The frame's place on the canvas; the header asks callers for even offsets.
    info.x_offset = static_cast<int>(frame.x);
    info.y_offset = static_cast<int>(frame.y);
    // Each frame shows for 100 ms.
    info.duration = 100;
    info.id = WEBP_CHUNK_ANMF;
    // With no disposal and alpha blending, each frame is drawn over what the earlier frames left.
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_BLEND;
    const WebPMuxError pushed = WebPMuxPushFrame(mux.get(), &info, 1);
    WebPFree(encoded);
    if (pushed != WEBP_MUX_OK) throw std::runtime_error("WebP frame refused");
  }
  WebPData assembled{};
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) throw std::runtime_error("WebP mux assembly failed");
  // Copied out so the mux's buffer can be released.
  std::vector<std::uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

std::vector<std::uint8_t> write_gif(const Canvas& canvas) {
  std::vector<std::uint8_t> out;
  for (char c : std::string_view("GIF89a")) out.push_back(static_cast<std::uint8_t>(c));
  put_u16(out, canvas.width());
  put_u16(out, canvas.height());
  // 0xF7 sets the global-table flag, 8-bit colour resolution and a table size of 2^(7+1) = 256
  // entries.
  out.push_back(0xF7);  // global colour table of 256 entries
  // Background index 0, no aspect ratio.
  out.push_back(0);
  out.push_back(0);
  // Entry n is grey n, so each pixel's grey level is its own palette index.
  for (int level = 0; level < 256; ++level) out.insert(out.end(), 3, static_cast<std::uint8_t>(level));
  // Image descriptor: at (0, 0), covering the canvas, with no local table and no interlacing.
  out.push_back(0x2C);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, canvas.width());
  put_u16(out, canvas.height());
  out.push_back(0);
  // A minimum code size of 8 makes codes start at 9 bits, with clear at 256, end at 257 and the
  // first free entry at 258.
  out.push_back(8);  // minimum code size
  // A clear code before the table would need a tenth bit keeps every code at 9 bits.
  constexpr unsigned kClear = 256, kEnd = 257;
  GifCodeWriter codes;
  const auto grey = grey_of(canvas);
  // Every code after the first since a clear adds a table entry. After 250 codes the next free
  // entry is 258 + 249 = 507, below 512, where a decoder would widen codes to 10 bits.
  unsigned since_clear = 0;
  codes.code(kClear);
  for (std::uint8_t level : grey.pixels) {
    if (since_clear == 250) {
      codes.code(kClear);
      since_clear = 0;
    }
    // Each pixel goes out as a literal code, so the entries the decoder adds are never used.
    codes.code(level);
    ++since_clear;
  }
  codes.code(kEnd);
  codes.finish_into(out);
  // GIF trailer.
  out.push_back(0x3B);
  return out;
}

// Signature and IHDR only. bit_depth is written as given, with no check against colour type 6.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // IHDR's data is 13 bytes: width, height and five one-byte fields.
  put_u32_be(out, 13);
  for (char c : std::string_view("IHDR")) out.push_back(static_cast<std::uint8_t>(c));
  put_u32_be(out, width);
  put_u32_be(out, height);
  out.insert(out.end(), {bit_depth, 6, 0, 0, 0});  // RGBA, no interlace
  put_u32_be(out, 0);                      // CRC, not checked by the header reader
  return out;
}

std::vector<std::uint8_t> png_chunk(std::string_view type, const std::vector<std::uint8_t>& data,
                                    std::optional<std::uint32_t> declared_length) {
  // A declared length may differ from data.size(), giving a length field that disagrees with the
  // contents.
  const std::uint32_t length = declared_length.value_or(static_cast<std::uint32_t>(data.size()));
  // Length, type and CRC add 12 bytes, all zero at first. A type shorter than four characters is
  // padded with zero bytes, and a longer one is cut at four.
  std::vector<std::uint8_t> out(12 + data.size(), 0);
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  for (std::size_t i = 0; i < 4 && i < type.size(); ++i) out[4 + i] = static_cast<std::uint8_t>(type[i]);
  std::copy(data.begin(), data.end(), out.begin() + 8);
  return out;
}

std::vector<std::uint8_t> png_with_raw_data(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> raw) {
  int size = 0;
  // Level 8 compression. raw is not compared with width and height, so the data may hold more or
  // fewer rows than declared.
  unsigned char* compressed = stbi_zlib_compress(raw.data(), static_cast<int>(raw.size()), &size, 8);
  if (!compressed) throw std::runtime_error("zlib compression failed");
  std::vector<std::uint8_t> data(compressed, compressed + size);
  STBIW_FREE(compressed);
  auto out = png_header_only(width, height);
  // The compressed rows in one IDAT, then an empty IEND.
  for (const auto& chunk : {png_chunk("IDAT", data), png_chunk("IEND", {})}) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

}  // namespace vestrel::test_support
