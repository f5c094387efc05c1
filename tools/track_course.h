// The course of a default track: a closed centreline through control points,
// the jumps, whoops and rhythm lanes placed along its straights, berms in its
// corners, and the height field and tile map it cuts into rolling ground.
// Only +, -, *, / and square roots go into the numbers, so the same design
// gives the same bytes on every machine.
#pragma once

#include <cstdint>
#include <vector>

enum class course_feature_kind {
    tabletop,  // take-off face, flat top, landing face
    double_jump,  // take-off, a gap at ground level, landing
    whoops,  // a run of low close bumps
    rhythm,  // a run of rollers to jump or roll
    step_up,  // a face up to a higher plateau that comes down gently
};

struct course_feature {
    course_feature_kind kind;
    float height;  // feet
    int count;     // bumps or rollers; 1 for jumps
};

// Tile types of the default "tileinfo", in its order.
enum course_tile : uint8_t { tile_loam = 0, tile_hardpack = 1, tile_grass = 2, tile_mud = 3, tile_sand = 4 };

struct course_design {
    int grid_order;  // the field has 2^(n+1)+1 samples a side
    float spacing;   // feet between samples
    std::vector<float> control_points;  // x, z pairs of a closed loop that starts at the second point;
                                        // the first four lie on the start straight
    float width;           // of the racing surface, feet
    float start_straight;  // feet from the loop's start kept flat and clear
    std::vector<course_feature> features;  // placed in order on the straights after the start
    uint32_t seed;         // of the rolling ground
    float roll_height;     // of the broad swells, feet
    float hill[4];         // x, z, radius and height of one hill the course climbs
    bool earth_faces = false;  // the faces of the banks that close the field are bare earth
};

// One foot of the centreline.
struct course_point {
    float x, z;
    float dir_x, dir_z;  // unit, along the direction of travel
    float curvature;     // 1/feet, positive turning left, smoothed
    float base;          // the course's own height before its features
    float feature;       // height the features add
    float bank;          // height of the berm's outer edge above the inside
    float face_slope;    // steepest rise or fall of the features here
};

struct course_span {
    course_feature_kind kind;
    float start, length;  // feet along the centreline
};

// Index i of a closed loop of n entries, counted on past either end.
inline int loop_index(int i, int n) { return ((i % n) + n) % n; }

struct course {
    course_design design;
    std::vector<course_point> line;  // one per foot, closing on the first
    float lap_length;                // feet
    std::vector<course_span> placed;  // where the features went
    float mud_start, mud_length;      // the muddy stretch of the lowest corner
    int field_size;                   // samples a side
    std::vector<float> heights;       // field_size^2, row-major (z rows)
    std::vector<uint8_t> tile_map;    // (field_size-1)^2 / 4 tiles, row-major
    // The centreline feet by square cells of the field, for finding the
    // course near a point.
    float grid_cell;
    int grid_cells;
    std::vector<std::vector<int>> grid;
};

// Where a point of the field lies against the course: the nearest
// centreline foot within reach, its distance along the line and across it
// (positive to the left of the direction of travel).
struct course_place {
    bool near;
    int index;
    float along;
    float across;
};

// Lays out the course, places its features and computes the height field and
// tile map. Fails (false, with a line on standard error) when a feature finds
// no straight with room for it or stretches of the course come too close.
bool build_course(const course_design& design, course& out);

course_place locate_on_course(const course& c, float x, float z, float reach);

// Height of the racing surface at a centreline foot and a distance across.
float course_surface_height(const course& c, int index, float across);

// Height the banks that close the field add to the ground at (x, z): 0 well
// inside the field, rising too steeply to climb well before its edge.
double closing_bank_height(const course_design& design, double x, double z);

// The two default tracks.
const course_design& hollowmere_design();
const course_design& quarry_design();
