// Billboards (camera-facing textured quads: spectators, banners, bushes, the
// flying dirt and the flag marshals), the flaggers whose picture changes
// when a rider heads for their gates, and the track-side television cameras
// with the gates each of them watches. Each is read from its file of the
// track folder at load; the billboards are also written back.
#pragma once

#include "core/memory.h"

inline constexpr int max_billboards = 65536;  // the 2000 particles included
inline constexpr int max_flaggers = 1024;
inline constexpr int max_trackside_cameras = 256;
inline constexpr int gate_camera_count = 256;

struct billboard {
    float position[3];      // y = ground height + height_offset when added
    float size;
    float height_offset;
    float size2;
    int sort_key;           // the scene's depth key
    unsigned int texture;   // 0 = not drawn
    unsigned char tint[4];  // r, g, b, a; a = 0 is not drawn
};

struct flagger {
    int billboard;
    unsigned int idle_texture;
    unsigned int waving_texture;
    int gates[4];  // timing gate indices, -1 for none
};

struct flagger_template_set {
    int moving_billboard;  // -1 for none
    unsigned int moving_textures[5];
    float moving_from[3];
    float moving_to[3];
    float moving_duration;
    int fixed_billboard;   // -1 for none
    unsigned int fixed_textures[4];
};

struct trackside_camera {
    float position[3];  // y = ground height + the given height
    float yaw;
    float pitch;
    float yaw_rate;
    float pitch_rate;
    float fov;          // degrees
    float autofovsize;  // above 0: the aiming zooms to keep this size in view
};

extern flagger_template_set flagger_templates;
// Created empty by the game flow; the cameras file fills it.
extern dyn_array<trackside_camera> trackside_cameras;
// Per timing gate, the camera that watches riders heading for it, or -1.
extern int gate_cameras[gate_camera_count];

// The new billboard's index; when the lists cannot grow, the last one's.
// A texture name "#rrggbb#name" tints the billboard and loads name.
int add_billboard(float x, float height_offset, float z, float size, float size2, const char* texture_name);
// Billboards from first_saved_billboard on whose texture has a name; 1, or
// 0 when the file cannot be opened.
int write_billboards();

// The readers of the track's files, each given the file's track path. A
// missing file gives no objects; a bad line ends the billboards and the
// flaggers with the objects before it kept, and is ignored in the cameras.
void read_billboards(const char* path);
void read_flaggers(const char* path);
void read_cameras(const char* path);

// Frees the billboards, their sort buffer and the flaggers.
void free_billboards();
