// A small complete track folder, "@track" in the fuzz data folder, for the
// targets that fuzz one of its files: inline heights of grid order 2,
// shading, three tile types (few: each is a missing picture looked for at
// every load), a tile map and a 2 x 2 picture "mark.ppm" for decals. The
// fuzzed file is linked to the input; the track loads on the CPU render
// method, which needs no OpenGL, without ground textures.
#pragma once

#include "core/textures.h"
#include "fuzz/fuzz_input.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/terrain_files.h"

#include <cstdio>
#include <string>

inline void write_fuzz_track(const char* fuzzed_file, const char* input_path) {
    constexpr int order = 2, side = 2 * (1 << order) + 1, tiles = 1 << order;
    auto ppm = [](int w, int h, char value) {
        return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(std::size_t(w) * h * 3, value);
    };
    std::string heights = std::to_string(order) + " 2.0 -10.0 30.0:";
    for (int k = 0; k < side * side; ++k) {
        heights += static_cast<char>((k * 4099 + 17) & 255);
        heights += static_cast<char>(((k * 4099 + 17) >> 8) & 255);
    }
    std::string list, map;
    for (int t = 0; t < 3; ++t) list += "tile" + std::to_string(t) + ".png\n";
    for (int k = 0; k < tiles * tiles; ++k) map += static_cast<char>(k % 3);
    const std::pair<const char*, std::string> files[] = {
        {"terrain.hf", heights}, {"shadingx2.ppm", ppm(side, side, 100)}, {"texturelist", list},
        {"tilemap", map},        {"mark.ppm", ppm(2, 2, 9)},
    };
    for (const auto& [name, bytes] : files)
        if (std::string(name) != fuzzed_file) write_fuzz_fixture(std::string("track/") + name, bytes);
    link_fuzz_input(std::string("track/") + fuzzed_file, input_path);
}

// Loads "@track" with the input as its fuzzed file, hands the loaded record
// to check, and frees it all.
template <typename Check>
void load_fuzz_track(const char* fuzzed_file, const std::uint8_t* data, std::size_t size, Check check) {
    static bool written = false;
    const char* input = fuzz_input_path(data, size);
    if (!written) {
        write_fuzz_track(fuzzed_file, input);
        written = true;
    }
    // The ground textures are placeholders the fuzzed files never touch:
    // with no texture size none are made, which was most of the time.
    terrain_texture_size = 0;
    // One record for every input: it is megabytes large, and a new one
    // each time cost more than the whole load. Loading resets it and
    // freeing empties it again.
    static terrain* const ground = new terrain();
    if (load_terrain(*ground, "@track", 1)) check(*ground);
    free_terrain(*ground);
    purge_textures(1);
}
