#pragma once
// stb_image 2.27 gathers a PNG's image data into one buffer that it grows to each data chunk's
// declared length before reading the chunk, so a few bytes declaring a 2 GB chunk cost 2 GB. This
// check walks the chunks first, so such a file is refused before it is handed over.
#include <cstdint>
#include <span>

namespace vestrel {

// False when a chunk before the end chunk does not fit in the bytes given (its length, type, data
// and check value), or the end chunk is missing: a file the decoder would refuse anyway, after
// the allocation. The bytes start with the PNG signature.
bool png_chunks_fit(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
