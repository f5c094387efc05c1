// Fuzz target: arbitrary bytes as a packed bike state. The first byte is the
// format version (4 reads the old 26-byte layout), then the state, then one
// byte of tick distance. Every decoded field must lie within its range, and
// a bike written or blended from the state must keep finite poses.
#include "fuzz/fuzz_physics.h"
#include "sim/bike_info.h"
#include "sim/packed_state.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

namespace {

struct fuzz_world {
    std::vector<float> heights;
    bike* b;

    fuzz_world() {
        start_fuzz_physics(heights);

        // The bodies and the rider's joint are all decoding touches.
        b = new bike{};
        b->info = *find_bike_info("vr250f(2017)");
        for (dBodyID& body : b->bodies) body = dBodyCreate(ode_world);
        for (dJointID& joint : b->joints) joint = dJointCreateHinge(ode_world, nullptr);
        dJointDestroy(b->joints[rider_joint]);
        b->joints[rider_joint] = dJointCreateHinge2(ode_world, nullptr);
        b->rear_contact.ring_radius = b->info.rear_wheel.ring_radius;
    }
};

bool within(float v, float low, float high) { return v >= low && v <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz_world world;
    if (size < 1) return 0;
    const int version = data[0];
    std::span<const std::uint8_t> state(data + 1, size - 1);
    const terrain& ground = *current_terrain;
    bike& b = *world.b;
    const bike_info& info = b.info;
    const float pi = 3.14159274f;

    bike_state_values v;
    if (!unpack_bike_state(state, version, ground, info, v)) {
        require(decode_bike_state(b, state, version) == 0);
        return 0;
    }
    require(within(v.frame_position.x, 0, 64) && within(v.frame_position.z, 0, 64));
    require(within(v.frame_position.y, -10, 54));
    require(within(v.steering_angle, -pi / 4, pi / 4));
    require(within(v.swingarm_angle, -info.swingarm_travel, 0) && within(v.fork_position, -info.fork_travel, 0));
    require(within(v.front_wheel_angle, -pi, pi) && within(v.rear_wheel_angle, -pi, pi));
    for (float c : {v.rider_offset.x, v.rider_offset.y, v.rider_offset.z}) require(within(c, -16, 16));
    require(v.has_rider_pose || within(v.rider_travel, std::min(info.rider_travel_min, info.rider_travel_max),
                   std::max(info.rider_travel_min, info.rider_travel_max)));
    require(within(v.gear, 0, 7) && within(v.nibble, 0, 15) && within(v.off_bike_ticks, 0, 128));
    require(within(v.throttle, 0, 1) && within(v.rpm, 0, 32768));
    float q2 = 0, r2 = 0;
    for (int k = 0; k < 4; ++k) {
        q2 += v.frame_orientation[k] * v.frame_orientation[k];
        r2 += v.rider_orientation[k] * v.rider_orientation[k];
    }
    require(std::fabs(q2 - 1) < 1e-5f && (!v.has_rider_pose || std::fabs(r2 - 1) < 1e-5f));

    const std::size_t used = std::size_t(packed_state_size(version));
    const int n = state.size() > used ? state[used] : 1;
    b.fade = (n & 1) ? 0.0f : 0.5f;  // written or blended
    require(apply_bike_states(b, state, state, state, n, version) == 1);
    require(decode_bike_state(b, state, version) == 1);
    for (dBodyID body : b.bodies) {
        const dReal* p = dBodyGetPosition(body);
        const dReal* l = dBodyGetLinearVel(body);
        for (int k = 0; k < 3; ++k) require(std::isfinite(p[k]) && std::isfinite(l[k]));
    }
    require(b.gear >= 0 && b.gear <= 5 && std::isfinite(b.engine_speed) && std::isfinite(b.lean));
    dJointGroupEmpty(contact_group);
    return 0;
}
