// The default data set's tile information file: the ground types of a
// motocross track with their grip, drag, spray and rut settings, and the
// tiles that blend two of them where they meet; and the laying of a track's
// tile map with those blends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A tile whose corners are of two ground kinds: first where the corner's
// mask bit is clear, second where it is set (bits 8, 4, 2, 1: the corners at
// low x low z, high x low z, low x high z, high x high z). It grips as the
// kind grip, one of the two.
struct ground_blend {
    int first, second, mask, grip;
};

// Every blend, in the order of the tile types after the plain kinds.
std::vector<ground_blend> ground_blends();

// The texture a blend names, e.g. "ground/grass-dirt-0011.png".
std::string ground_blend_texture_name(const ground_blend& blend);

// The whole "tileinfo" text, one statement a line.
const std::string& default_tileinfo_text();

// A tile map of ground kinds (side x side, row-major) laid with the blends:
// each corner takes the kind most tiles round it have, and a tile whose
// corners show its own kind and one other becomes the blend of those that
// grips as the tile did.
std::vector<uint8_t> lay_blended_tiles(const std::vector<uint8_t>& kinds, int side);
