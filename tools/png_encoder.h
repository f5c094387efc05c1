// PNG encoding into memory for the data generator: the same pixels always
// give the same bytes (fixed compression, no time stamp), so the generated
// data set is reproducible.
#pragma once

#include <span>
#include <string>
#include <string_view>

// channels 3 (RGB) or 4 (RGBA), rows top to bottom, tightly packed. The
// optional text becomes one tEXt chunk with the keyword "Comment". Empty on
// failure.
std::string encode_png(int width, int height, int channels, std::span<const unsigned char> pixels,
                       std::string_view text = {});

// A 16-bit greyscale PNG of samples, rows top to bottom. Empty on failure.
std::string encode_png_gray16(int width, int height, std::span<const unsigned short> samples);
