// Writes the seed pictures of the image fuzzer into the folder given: a small QR code in each of the
// five formats, two animated WebPs, and a transparent picture. Built and run by scripts/fuzz, so no
// binary seed is kept.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/import_fixtures/canvas.hpp"
#include "support/import_fixtures/image_writers.hpp"

using namespace vestrel::test_support;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const auto put = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
  };
  Canvas code(33, 33);
  code.draw_qr("otpauth://totp/A:b?secret=MFRGG", 6, 6, 1);
  put("qr.png", write_png(code));
  put("qr.gif", write_gif(code));
  put("qr.webp", write_webp(code));
  Canvas next(40, 36);
  next.draw_qr("otpauth://totp/C:d?secret=MFRGI", 2, 2, 1);
  put("animated.webp", write_animated_webp(40, 36, {{&code, 2, 2}, {&next}}));
  put("animated-lossy.webp", write_animated_webp(40, 36, {{&code, 4, 2, true}, {&next, 0, 0, true}}));
  put("qr.jpg", write_jpeg(code));
  put("qr.bmp", write_bmp(code));
  Canvas clear(12, 12, kClear);
  clear.fill_rect(3, 3, 6, 6, kBlack);
  put("transparent.png", write_png(clear));
  put("large.png", png_header_only(16385, 2));
  return 0;
}
