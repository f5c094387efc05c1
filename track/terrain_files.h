// The terrain files of a track folder: reading the height field, shading,
// shadows, tile types, tile map and decals into the terrain record with the
// chosen ground render method, releasing it all again, and writing back what
// the editor can change.
#pragma once

struct file_stream;
struct terrain;

// Wanted render method per choice of "Terrain Rendering Method".
inline constexpr int terrain_render_method_table[5] = {1, 2, 3, 2, 3};

// Largest grid order a height field may declare: 2 x 4097^2 floats.
inline constexpr int terrain_max_grid_order = 11;

// The four values of the "terrain.hf" header, and whether the samples
// follow inline (':') or come from "terrain.png".
struct terrain_header {
    int order = 0;
    float spacing = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    bool inline_samples = false;
};

// Reads the header and the byte after it. False (after "Bad height field
// parameters") when a value is missing or out of range: the order outside
// 0..terrain_max_grid_order, the spacing not a positive normal number or
// the field's size not finite, or the limits not finite.
bool read_terrain_header(file_stream* stream, terrain_header& header);
// N x N inline samples, two bytes each, low byte first; bytes past the end
// read as 255.
void read_inline_height_samples(file_stream* stream, unsigned short* samples, int n);

// Loads the terrain of the track folder (a data name, "@" + folder) with the
// wanted render method: 1 when loaded, 0 (the record empty again, a message
// printed) otherwise.
int load_terrain(terrain& ground, const char* folder, int wanted_method);
// Releases everything the loader allocated and empties the record.
void free_terrain(terrain& ground);
// Writes "terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm",
// "tilemap" and "decals" into the current track's folder: 1 when all were
// written, 0 at the first that cannot be created.
int save_terrain(terrain& ground);
