// CPU-side images: byte pixels with their chain of halved mipmap levels,
// read from and written to PNG, PPM, PGM and the game's own predictive raw
// format ("Z6" three channels, "Z7" four).
//
// An image buffer holds w x h pixels of c channels (1, 3 or 4), one byte per
// channel, rows top to bottom, no padding. A mipmap chain is one allocation:
// level 0 followed directly by every halved level down to 1 x 1. Buffers
// handed out are the caller's, freed with free_memory. Readers return 1 or 0
// and leave their outputs untouched on failure.
#pragma once

#include "core/file_stream.h"

#include <cstddef>
#include <cstdint>

// Every image read from outside stays within these, whatever its header says.
inline constexpr int image_max_side = 16384;
inline constexpr std::int64_t image_max_pixels = std::int64_t{1} << 25;  // 32 Mi: 4097 x 4097 and 8192 x 4096 fit

// Halving flag: a four-channel level takes the largest of its source alphas.
inline constexpr int halve_alpha_max = 1;

// Bytes of a whole chain below a w x h image of c channels.
std::size_t mipmap_chain_bytes(int w, int h, int c);

// Writes the next level directly after the w x h x c bytes of this one.
void halve_image(unsigned char* pixels, int w, int h, int c, int flags);
// The 1 x n (or n x 1) four-channel case: n / 2 pixels follow the n.
void halve_row_rgba(unsigned char* pixels, int n, int flags);
// Fills in every level after level 0; the buffer holds the whole chain.
void build_mipmaps(unsigned char* pixels, int w, int h, int c, int flags);
void build_mipmaps_rgb(unsigned char* pixels, int w, int h);
void build_mipmaps_rgba(unsigned char* pixels, int w, int h);

// The body of a "P3" or "P6" file after its magic word, as an RGB chain.
int read_ppm(const char* magic, file_stream* stream, unsigned char*& pixels, int& w, int& h);
// The body of a "Z6" or "Z7" file after its magic word, as a chain of
// c (3 or 4) channels.
int read_predictive_image(const char* magic, file_stream* stream, unsigned char*& pixels, int& w, int& h, int c);
// A whole "P2" or "P5" file: one grey byte per pixel, no chain.
int read_pgm(file_stream* stream, unsigned char*& samples, int& w, int& h);
// A whole PPM, Z6 or Z7 file as an RGB chain.
int read_image_rgb(file_stream* stream, unsigned char*& pixels, int& w, int& h);
// A PNG, Z6 or Z7 file by data name or path as four channels.
int read_image_rgba(const char* name, unsigned char*& pixels, int& w, int& h);

// Level 0 only, in the binary forms: "P6" and "P5" with maximum 255, and
// "Z6" (c = 3) or "Z7" (c = 4). 1 when every byte was written.
int write_ppm(file_stream* stream, const unsigned char* pixels, int w, int h);
int write_pgm(file_stream* stream, const unsigned char* samples, int w, int h);
int write_predictive_image(file_stream* stream, const unsigned char* pixels, int w, int h, int c);

// PNG through libpng. The texture reader hands out 8-bit RGB (3 channels)
// or RGBA (4) with the chain, and the image's info text: its text chunks
// and the content of the side file name + ".info" (null when there is none).
int read_png_texture(const char* name, unsigned char*& pixels, int& w, int& h, int& channels, char*& info_text);
// Height maps: w x h 16-bit samples, rows top to bottom, each stored
// little-endian whatever the machine.
int read_png_gray16(const char* name, std::uint16_t*& samples, int& w, int& h);
int write_png_gray16(const char* name, const std::uint16_t* samples, int w, int h);
// Screenshots: w x h x 3 bytes whose first row in memory is the picture's
// bottom row, the order the frame buffer is read back in.
int write_png_rgb(const char* name, const unsigned char* pixels, int w, int h);
