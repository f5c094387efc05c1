// Tile types: how each kind of ground looks, grips, drags a wheel, sprays
// dirt and wears into ruts. Read per track from "tileinfo" (or the older
// "texturelist") into the per-type tables of the terrain record.
#pragma once

#include <span>

struct file_stream;
struct terrain;

inline constexpr int max_tile_types = 256;
inline constexpr int tile_curve_points = 8;
inline constexpr int tile_roost_slots = 4;
inline constexpr int erode_limit_points = 8;
inline constexpr int tile_name_bytes = 1024;

// One dirt-spray setting of a tile type.
struct roost_params {
    int kind;  // 0 none (ends a tile's list), 1 dirt spray, 2 splash
    unsigned int texture;
    float count;
    float dig;
    float slip_threshold;
    float slow_angle;  // radians
    float fast_angle;
    float slow_speed;
    float fast_speed;
    float size;       // starting billboard size
    float grow;       // size growth per second
    float drag;       // velocity loss per second
    float vscale;
    float randomize;
    unsigned char r, g, b, a;  // starting particle colour
    signed char fade_r, fade_g, fade_b, fade_a;  // change per tick, clamped to 0..255 when applied
};

// How a tile type wears into ruts.
struct tile_erode_params {
    float erode_depth;
    float erode_lower;
    float erode_upper;
    float erode_displacement;
    float erode_radius;
    float erode_inner_depth;
    float erode_inner_radius;
    float erode_min_slope;
    float erode_max_slope;
    float erode_off_speed;
    float erode_on_speed;
    float erode_slip_lower;
    float erode_slip_upper;
    float erode_slip_base_scale;
    float erode_slip_scale;
    float erode_downhill_scale;
    float limit_depth[erode_limit_points];  // strictly ascending rut depths
    float limit_outer[erode_limit_points];
    float limit_inner[erode_limit_points];
    int limit_count;
};

// The record one tile type is gathered in before it is committed to the
// terrain's tables.
struct tile_type {
    unsigned char* pixels;  // CPU image (render method 1); the image cache owns it
    int friction_count;
    int roll_resist_count;
    int roost_count;
    unsigned int texture;
    int width;
    int height;
    float friction[tile_curve_points];
    float friction_speed[tile_curve_points];
    float roll_resist[tile_curve_points][2];  // at zero depth, at full depth
    float roll_resist_speed[tile_curve_points];
    char name[tile_name_bytes];  // the texture name as written
    tile_erode_params erode;
    roost_params roost[tile_roost_slots];
};

void set_tile_defaults(tile_type& type);

// Reads the tile types from an open "tileinfo" stream into the terrain's
// tables; bad statements are reported and skipped. Always 1.
int read_tileinfo(terrain& ground, file_stream* stream);
// The same from the older one-line-per-type "texturelist". Always 1.
int read_texturelist(terrain& ground, file_stream* stream);

// One "roost" line's arguments into the next roost slot; text is tokenised
// in place. Always 1.
int parse_roost_params(tile_type& type, char* text);

// Transition code a << 16 | b << 8 | corner mask of the tile type whose base
// texture name is name, given the base names of all tile types; -1 when the
// name does not describe a transition between known types.
int parse_tile_transition(const char* name, std::span<const char* const> names);

// The tile type's friction coefficient at a contact point moving with the
// given squared speed: interpolated in the square of the speed between the
// curve's points, held at the first and the last.
float get_tile_friction(const terrain& ground, int type, float speed_squared);
// The tile type's rolling resistance at the given ground speed: the pair at
// zero and at full wheel depth, interpolated linearly between the points.
void get_tile_roll_resist(const terrain& ground, int type, float speed, float& at_zero, float& at_full);
