// A value that is not finite reaching a bike's bodies between two race
// ticks, and what the physics library has to say: the real race tick with
// its world step resets the bike before the step, keeping where it stood
// and its fade. Each ride runs in a child process, so that the library
// ending the program fails the test rather than the test program.
#include "core/messages.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "sim/bike_step.h"
#include "sim/physics_messages.h"
#include "support/race_harness.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

vec3 frame_position(const bike& b) {
    const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
    return {float(p[0]), float(p[1]), float(p[2])};
}

struct plant_case {
    const char* what;
    void (*plant)(bike&);
};

const plant_case plants[] = {
    {"a torque on the frame", [](bike& b) { dBodyAddTorque(b.bodies[frame_body], nan, 0, 0); }},
    {"a force on the rear wheel", [](bike& b) { dBodyAddForce(b.bodies[rear_wheel_body], 0, inf, 0); }},
    {"the front wheel's spin", [](bike& b) { dBodySetAngularVel(b.bodies[front_wheel_body], nan, nan, nan); }},
    {"the rider's velocity", [](bike& b) { dBodySetLinearVel(b.bodies[rider_body], 0, -inf, 0); }},
    {"the frame's position", [](bike& b) { dBodySetPosition(b.bodies[frame_body], nan, nan, nan); }},
};

TEST(BikeGuard, AValueThatIsNotFiniteResetsTheBikeBeforeTheWorldStep) {
    for (const plant_case& c : plants) {
        SCOPED_TRACE(c.what);
        const child_result r = run_in_child([&] {
            race_harness race(6, 2.0f, flat_height(10));
            install_physics_message_handlers();
            bike& b = race.add_bike("vr250f(2017)", 100, 120);
            for (int s = 0; s < rider_slot_count; ++s) {
                rider_slots[s] = nullptr;
                rider_slot_modes[s] = mode_history;
            }
            rider_slots[0] = &b;
            rider_slot_modes[0] = mode_local_human;
            current_tick = 0;
            for (int t = 0; t < 64; ++t) run_race_tick();
            b.fade = 0.75f;  // fading out, still simulated
            const vec3 before = frame_position(b);
            const int mark = message_ring_next;
            c.plant(b);
            for (int t = 0; t < 128; ++t) run_race_tick();
            const vec3 after = frame_position(b);
            const bool reset = !messages_since(mark).empty();
            std::printf("reset %d, finite %d, moved %g ft, fade %g, physics messages %d\n", int(reset),
                        bike_state_is_finite(b), std::hypot(after.x - before.x, after.z - before.z), b.fade,
                        physics_messages_seen());
            const bool good = reset && bike_state_is_finite(b) && std::hypot(after.x - before.x, after.z - before.z) < 1 &&
                              b.fade == 0.75f;
            rider_slots[0] = nullptr;
            std::fflush(nullptr);
            _exit(good ? 0 : 1);
        });
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    }
}

TEST(BikeGuard, PhysicsMessagesAreLoggedUpToABound) {
    const child_result r = run_in_child([] {
        dInitODE2(0);
        install_physics_message_handlers();
        for (int i = 0; i < 100; ++i) dMessage(3, "solver message %d", i);
        std::printf("%d of %d\n", physics_messages_logged(), physics_messages_seen());
        dCloseODE();
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "64 of 100\n") << r.err;
}

}  // namespace
