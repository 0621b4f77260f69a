// PNG images from pixels, with no library: the same bytes on every system.
#pragma once

#include <cstdint>
#include <vector>

namespace png {

// An 8-bit RGB image, rows top to bottom, 3 bytes a pixel (red, green,
// blue). Each row gets the filter that suits it; the image data is
// compressed with runs and the fixed Huffman codes of deflate, which shrinks
// the large even areas of a chart well.
std::vector<std::uint8_t> EncodeRgb(int width, int height, const std::vector<std::uint8_t>& rgb);

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1);

}  // namespace png
