#pragma once
// stb_image 2.27 builds a JPEG Huffman table before checking that the table's code counts total at
// most 256, and writes past the table when they do. Such a file is corrupt; this check finds every
// table the decoder could reach, so the file can be refused before it is handed over.
#include <cstdint>
#include <span>

namespace vestrel {

// False when a Huffman table segment that the decoder would read declares more than 256 codes. The
// walk follows the decoder's own reading (padding between segments, fill bytes, stuffed bytes and
// restart markers in scan data), and when unsure looks at more segments than the decoder would.
bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> bytes);

}  // namespace vestrel
