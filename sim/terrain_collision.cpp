// Terrain collision and the rider crash test of one bike for one tick.
#include "sim/terrain_collision.h"

#include "core/thread_pool.h"
#include "sim/bike_collisions.h"
#include "sim/body_contacts.h"
#include "sim/rider_throw.h"
#include "sim/steering.h"
#include "sim/wheel_contacts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float crash_speed = 5.0f;  // ft/s

// The five body shapes, after the two wheels, in the order they are
// collided.
constexpr int first_body_shape = 2;

// A bike's search takes a few microseconds: a thread is worth calling for
// several of them.
constexpr int bikes_per_search_thread = 4;

}  // namespace

float get_crash_grip_factor(const bike& b) {
    if (!get_setup_arcade_physics(b)) return 1.0f;
    float lean = get_body_lean_angle(b.bodies[frame_body]);
    // A frame pointing straight up or down has no lean angle: least grip.
    float c = std::isfinite(lean) ? std::clamp(4.0f * std::fabs(lean / std::numbers::pi_v<float>), 0.0f, 1.0f) : 1.0f;
    return 1.0f - 0.375f * c;
}

void find_bike_terrain_contacts(bike& b, bike_terrain_contacts& found) {
    found.front = find_wheel_terrain_hit(*current_terrain, b.front_contact);
    found.rear = find_wheel_terrain_hit(*current_terrain, b.rear_contact);
    bike_part parts[7];
    list_parts(b, parts);
    for (int k = 0; k < 5; ++k) {
        const bike_part& part = parts[first_body_shape + k];
        found.shape_posed[k] = 0;
        found.shape_hits[k].clear();
        if (!part.shape) continue;
        found.shape_posed[k] = find_shape_terrain_hits(*part.shape, get_body_pose(b.bodies[part.body]),
                                                       *current_terrain, found.shape_hits[k]);
    }
}

void find_terrain_contacts_of(std::span<bike* const> bikes, std::vector<bike_terrain_contacts>& found) {
    if (found.size() < bikes.size()) found.resize(bikes.size());
    get_worker_pool().run(
        int(bikes.size()), [&](int i) { find_bike_terrain_contacts(*bikes[std::size_t(i)], found[std::size_t(i)]); },
        bikes_per_search_thread);
}

int check_rider_crash(bike& b) {
    static bike_terrain_contacts found;  // its hit lists keep their room from call to call
    find_bike_terrain_contacts(b, found);
    return apply_bike_terrain_contacts(b, found);
}

int apply_bike_terrain_contacts(bike& b, const bike_terrain_contacts& found) {
    float grip = get_crash_grip_factor(b);
    int front = apply_wheel_terrain_hit(*current_terrain, b.front_contact, grip, found.front);
    int rear = apply_wheel_terrain_hit(*current_terrain, b.rear_contact, grip, found.rear);

    bike_part parts[7];
    list_parts(b, parts);
    int touched[5] = {};
    for (int k = 0; k < 5; ++k) {
        const bike_part& part = parts[first_body_shape + k];
        if (found.shape_posed[k])
            touched[k] = add_shape_terrain_joints(*part.shape, b.bodies[part.body], found.shape_hits[k]);
    }
    int frame = touched[0];
    int rider_touch = touched[4];
    int body_touch = touched[1] | touched[2] | touched[3] | rider_touch;

    if (rider_touch) {
        dBodyID rider = b.bodies[rider_body];
        const dReal* r = dBodyGetRotation(rider);
        const dReal* v = dBodyGetLinearVel(rider);
        bool upside_down = r[5] < 0;
        bool fast = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > double(crash_speed * crash_speed);
        if (upside_down && fast && b.off_bike_ticks <= 0) throw_rider_off(b);
    }
    if (body_touch && b.lap_spoiled == 0) b.lap_spoiled = 1;
    return front | rear | frame | body_touch;
}
