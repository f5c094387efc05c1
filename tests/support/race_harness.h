// A race tick for tests and benchmarks on a synthetic terrain of one tile
// type (dirt): its own physics world, bikes placed on the ground, and per
// tick the terrain collision of each bike, the world step, the emptied
// contact group, step_bike for every bike and the tick count. Messages of
// the physics library are counted rather than printed.
#pragma once

#include "sim/bike.h"
#include "sim/terrain_collision.h"
#include "support/small_terrain.h"

#include <functional>
#include <span>
#include <vector>

struct race_harness {
    // Heights from height(column, row) on a field of order n (2^(n+1) + 1
    // samples a side) and sample spacing (ft); the ground beyond the field
    // continues its edge heights.
    race_harness(int order, float spacing, const std::function<float(int, int)>& height);
    ~race_harness();
    race_harness(const race_harness&) = delete;
    race_harness& operator=(const race_harness&) = delete;

    // A bike of the definition standing on the ground at (x, z), facing
    // heading radians to the left of -z, in slot = its index.
    bike& add_bike(const char* name, float x, float z, float heading = 0);
    void tick();
    void run(int ticks);

    small_terrain ground;
    std::vector<bike*> bikes;
    int ticks = 0;
    int nonfinite_events = 0;  // bikes found not finite after a world step
    static int physics_messages;  // debug and info messages of the physics library

  private:
    std::vector<unsigned char> tiles_;
    std::vector<bike*> by_speed_, active_;
    std::vector<bike_terrain_contacts> found_;
};

// Flat ground of order n at the height.
std::function<float(int, int)> flat_height(float height);

// Every body of the bike moving at the velocity, without turning.
void set_bike_velocity(bike& b, float vx, float vy, float vz);

// The gates and gate sequence of race_view (spans the caller keeps alive).
void set_race_course(std::span<const vec3> gates, std::span<const int> sequence, int first_lap_gates, int lap_gates,
                     int first_lap_switch_points, int lap_switch_points);
