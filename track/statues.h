// Statues: the solid track-side objects (fences, bales, trees, the start
// gate), each a model with a texture placed on the ground, most with a
// collision shape. A coarse 8 x 8 grid over the middle of the track finds the
// statues near a rider; the statues are collided with, drawn and written
// back to the track's "statues" file.
#pragma once

#include "core/memory.h"

#include <span>

struct model;
struct collision_shape;
struct bike;
struct bike_terrain_contacts;

inline constexpr int statue_grid_side = 8;
// No real track comes near it; a "statues" file with more is cut there.
inline constexpr int max_statues = 65536;

struct statue {
    struct model* model;            // the model cache's, or null
    collision_shape* shape;         // the statue's own copy, or null
    unsigned int texture;           // 0 = none
    unsigned int normal_map;
    unsigned int specular_map;
    float position[3];              // y = ground height + height_offset
    float height_offset;
    float angle;                    // heading; 3.25 or more faces the camera
    float matrix[9];                // row-major orientation
    float view_distance;            // 2^angle for a camera-facing statue, else 0
    int last_hit_tick;
};

// The two merge buffers of the grid query; created empty, freed at shut-down
// by the game flow.
extern dyn_array<int> statue_query_buffers[2];

// The "Model Geometric Detail" setting, 0..100: at 10 or less, statues
// farther than 20 x value^2 are not drawn. Set by the graphics options.
extern int model_geometric_detail;
// Texture binds of the frame; the scene clears it.
extern int texture_change_count;

// Ground height of the loaded terrain under (x, z); 0 while none is loaded.
float ground_height_under(float x, float z);

// Appends a statue (any name may be null) and returns its index; when the
// list cannot grow, the index of the last statue.
int add_statue(float x, float height_offset, float z, float angle, const char* model_name, const char* texture_name,
               const char* shape_name);
void reseat_statue(statue& s);

// Grid cell of a world coordinate (x for columns, z for rows): the grid
// spans the middle three quarters of the terrain, the outer cells take what
// lies beyond.
int statue_grid_cell(float v);
void insert_statue_into_grid(int index);
void rebuild_statue_grid();
// The ascending indices of the statues listed in the cells that the square
// of half side `reach` around (x, z) touches, each once. The list lives in
// the merge buffers (or a grid cell) until the next query.
std::span<const int> query_statue_grid(float x, float z, float reach);

void collide_rider_with_statues(bike& b);
// The same with the bike's terrain searches done already.
void collide_rider_with_statues(bike& b, const bike_terrain_contacts& found);

// Pass 1 the lit meshes, pass 2 the reflective ones.
void draw_statues(const float eye[3]);
void draw_statue(statue& s, const float eye[3], int pass);

// Adds the statues of a "statues" file (a track path): one per line
// "[ x height z ] angle model texture shape", "null" for no name. A bad line
// ends the reading; the statues before it stay. A missing file adds none.
void read_statues(const char* path);
// Writes the statues from first_saved_statue on; 1, or 0 when the file
// cannot be opened.
int write_statues();

// The texture named as name without ending, followed by replacement; 0 when
// name does not end so or the texture does not load.
unsigned int load_variant_texture(const char* name, const char* ending, const char* replacement);
// The companion map of a statue's texture ("_norm" or "_spec"), searched as
// the statue loader does; 0 when none loads.
unsigned int load_statue_companion(const char* texture_name, const char* model_name, const char* tag);

// Frees each statue's shape copy, the list and the grid cells' storage.
void free_statues();
