// Collision shapes: sets of spheres read from ".shp" text files, cached once
// per file name and copied for each user, whose copy the contact code fills
// with world positions; and the start-up test that the seven shared bike
// shapes are an accepted set, which online play requires.
#pragma once

// Centre in the owner's body coordinates (in the file and the cache).
struct collision_sphere {
    float centre[3];
    float radius;
    float friction;   // contact friction coefficient
    float stiffness;  // contact spring constant
    float damping;    // contact damper constant
};

// One block: this header, then the spheres, then the name text.
struct collision_shape {
    const char* name;                // the file name the shape was read from
    int count;
    collision_sphere* spheres;
    const collision_shape* source;   // null in a cached shape; in a copy, the cached shape
    float bounding_radius;           // largest |centre| + radius, 0 without spheres
};

// Shape files are read with a count first; a larger count is refused before
// anything is allocated.
inline constexpr int max_shape_spheres = 4096;

// The seven shape files every bike shares, in the order they are digested.
inline constexpr const char* fixed_shape_files[7] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

// Digests (40 lower-case hex characters) of the accepted sets of those files.
extern const char* const fixed_shape_digests[3];
// 1 at start; check_fixed_shapes sets it. The online client refuses to
// connect while it is 0.
extern int fixed_shapes_ok;

// The cached shape of that name, read and cached on first use; null when the
// file cannot be read (nothing is cached, so a later call tries again).
const collision_shape* load_collision_shape(const char* name);
// A private copy for one user, freed with free_memory; null when the file
// cannot be read.
collision_shape* copy_collision_shape(const char* name);

const char* get_shape_name(const collision_shape* shape);
float get_shape_radius(const collision_shape* shape);
// 1 with the centre and radius held in this shape's own array when
// 0 <= index < count; otherwise 0 and nothing written.
int get_shape_sphere(const collision_shape* shape, int index, float (&centre)[3], float& radius);

// Shut-down: frees every cached shape and the cache.
void free_collision_shapes();

// Start-up, before the window opens: digests the seven shared files as one
// stream (a file that cannot be opened adds nothing) and sets fixed_shapes_ok.
void check_fixed_shapes();
