// Pictures of the default data drawn by code: the ground textures of the
// tile types, which repeat seamlessly, and the sky box with its environment
// map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The texture names the default "tileinfo" gives its tile types, in order.
inline constexpr const char* ground_texture_names[] = {"ground/dirt.png", "ground/hardpack.png", "ground/grass.png",
                                                       "ground/mud.png", "ground/sand.png"};
inline constexpr int ground_texture_size = 256;

// RGB pixels, ground_texture_size a side, of tile type 0..4.
std::vector<unsigned char> ground_texture_pixels(int type);

// The pixels of a tile whose corners are of two grounds, from the pixels of
// each: second at the corners whose mask bit is set (8, 4, 2, 1: top left,
// top right, bottom left, bottom right; the top row lies at low z).
std::vector<unsigned char> blended_texture_pixels(const std::vector<unsigned char>& first,
                                                  const std::vector<unsigned char>& second, int mask);

// The sky box faces north, east, south, west and up, and the environment map
// of reflections: names and binary PPM bytes.
struct sky_image {
    const char* name;
    std::string bytes;
};
std::vector<sky_image> default_sky_images();

// A binary PPM ("P6") of RGB pixels.
std::string encode_ppm(int width, int height, const std::vector<unsigned char>& rgb);

// Smooth value noise in -1..1 over a lattice that repeats every period cells
// (0: never), the same on every machine.
double lattice_noise(double x, double z, uint32_t seed, int period = 0);
