// One rider slot's bike and rider in the scene: the six rigid bike parts on
// their physics bodies, the skinned rider posed by his bones, the helmet,
// the number plates, then an additive pass of environment reflections, and
// in the super-debug level the racing line the rider follows. The draw mode
// hides the rider (or parts of the bike) for the first-person camera.
#pragma once

#include <ode/ode.h>

struct bike;

// The draw modes (the scene chooses one per rider).
enum : int {
    draw_third_person = 0,           // everything
    draw_first_person_hidden = 1,    // "Hide 1st Person Rider": no rider
    draw_first_person_shown = 2,     // the rider's body, not his head
};

// The material alpha of the whole call is the models' alpha
// (environment_map_flag), which the scene lowers for a fading rider.
void draw_rider_and_bike(bike& b, int mode, const float eye[3]);

// 1 when some part of the bike or its rider can show in the view of the
// camera at eye with the camera matrix (row by row): a sphere round each
// body that holds the part drawn on it.
int is_rider_in_view(const bike& b, const float eye[3], const float matrix[9]);

// Pushes the modelview matrix and moves it onto the body; position and
// rotation (row by row) receive the body's placement. The caller pops.
void push_body_matrix(dBodyID body, float position[3], float rotation[9]);

// Base texture on unit 0 and, while shader programs are active, the normal
// and specular maps on units 1 and 2 with the lit program they call for
// (0 = none).
void bind_part_textures(unsigned int base, unsigned int normal_map, unsigned int specular_map);
// The reflection pass's normal map and environment program; only while
// shader programs are active.
void bind_second_texture(unsigned int normal_map);

// One racing-line point as a flat tile, into an open GL_QUADS batch: a black
// base 3 ft across under two coloured squares half_height above and below.
void draw_line_point_tile(const float point[3], const float colour[3], float half_height);

// The flaggers wave for a rider who crashed and has not finished.
int has_rider_incident(const bike& b);
