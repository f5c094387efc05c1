// The earth-mover: a box chassis on eight motor-driven wheels with a blade in
// front that cuts the ground to its edge and pushes the dirt aside downhill,
// cuts without pushing, fills up to the blade or smooths the ground, painting
// what it touches with tile type 0. A module of its own: nothing in a race or
// the editor creates one.
#pragma once

#include <ode/ode.h>

struct terrain;

inline constexpr int dozer_wheel_count = 8;

// Blade modes (input c); any other value cuts like dozer_cut.
enum dozer_blade_mode : int {
    dozer_cut_and_push = 0,
    dozer_cut = 1,
    dozer_fill = 2,
    dozer_smooth = 3,
};

struct dozer {
    dBodyID wheels[dozer_wheel_count];  // 2i left, 2i + 1 right wheel of axle i
    dBodyID chassis;
    dJointID hinges[dozer_wheel_count];  // hinge j: chassis to wheel j
    float turn_rate;
    float blade_state;  // -1..1: tilts the blade down or up
    float input_a;
    float input_b;
    int input_c;        // the blade mode
};

// Bodies and hinges in ode_world; null when the record cannot be allocated.
dozer* create_dozer();
void destroy_dozer(dozer* d);
void reset_dozer(dozer& d);
void move_dozer(dozer& d, float dx, float dy, float dz);
// Every hinge motor at speed - turn rate (even hinges) or speed + turn rate.
void drive_dozer(dozer& d, float speed);
void set_dozer_turn(dozer& d, float value);
void set_dozer_input_a(dozer& d, float value);
void set_dozer_input_b(dozer& d, float value);
void set_dozer_input_c(dozer& d, int value);
// Advances the blade state from the inputs and the chassis' speed.
void update_dozer_throttle(dozer& d);
dBodyID get_dozer_chassis(const dozer& d);
// One tick: the wheels' ground contacts, then the blade's work on
// current_terrain.
void run_dozer_blade(dozer& d);

// The blade's work alone: the ground under the segment a..b in the mode.
void work_dozer_blade(terrain& ground, const float a[3], const float b[3], int mode);
// Paints one tile with type t and gives its eight neighbours the tile types
// whose corners join them to it.
void paint_dozer_tile(terrain& ground, int tx, int tz, int t);
