// Parts of the race tick on test ground: the start-gate drop with its hold
// while a bike touches the gate, and the speed order of the rider pairs.
#include "game/race_tick.h"

#include "core/globals.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "support/race_harness.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Steps a single start gate tick by tick on flat ground and checks its drop, speed and matrix,
// then sorts three moving bikes by speed. SetUp links gate 0 to the one statue and puts the start
// at tick 10; run_until advances the global current_tick that drop_start_gates reads. Statues,
// start places and tick counters are globals, so TearDown puts them back for the next test.
struct gate_fixture : ::testing::Test {
    race_harness race{5, 2.0f, flat_height(0)};
    void SetUp() override {
        statue s{};
        s.position[0] = 20;
        s.position[2] = 30;
        s.angle = 0.5f;
        s.last_hit_tick = -1;
        statues.append(s);
        start_position_count = 1;
        start_gate_statues[0] = 0;
        race_start_tick = 10;
    }
    void TearDown() override {
        free_statues();
        start_position_count = 0;
        race_start_tick = 0;
        current_tick = 0;
    }
    void run_until(int tick) {
        // Runs the ticks below the given one and leaves current_tick equal to it, so run_until(10)
        // stops before tick 10 has been run.
        for (; current_tick < tick; ++current_tick) drop_start_gates();
    }
};

TEST_F(gate_fixture, TheGateStandsTiltedUntilTheStartThenFallsUnderGravity) {
    start_gate_drop[0] = 0.25f;
    run_until(10);
    EXPECT_EQ(start_gate_drop[0], 1.0f) << "before the start every gate is put up";
    float aligned[9];
    build_terrain_aligned_matrix(aligned, 20, 30, 0.5f);
    // The tilt is 3/16 of a half turn, 33.75 degrees. It mixes the second and third columns of the
    // ground-aligned matrix and leaves the first, the axis it turns about, as it was.
    const float c = std::cos(3.14159265f * 3 / 16), s = std::sin(3.14159265f * 3 / 16);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(statues[0].matrix[r * 3 + 0], aligned[r * 3 + 0], 1e-6);
        EXPECT_NEAR(statues[0].matrix[r * 3 + 1], aligned[r * 3 + 1] * c - aligned[r * 3 + 2] * s, 1e-6);
        EXPECT_NEAR(statues[0].matrix[r * 3 + 2], aligned[r * 3 + 1] * s + aligned[r * 3 + 2] * c, 1e-6);
    }
    run_until(12);  // tick 10 holds, tick 11 is the first after the start
    EXPECT_FLOAT_EQ(start_gate_drop_speed[0], 0.25f);
    // The new speed already counts in the same tick: 0.25 / 128 is taken off the drop. Gaining
    // 0.25 a tick, the gate would pass 0 on its 32nd falling tick, at speed 8, the limit checked
    // below.
    EXPECT_FLOAT_EQ(start_gate_drop[0], 1 - 0.25f / 128);
    run_until(200);
    EXPECT_EQ(start_gate_drop[0], 0.0f) << "down, and it stays down";
    EXPECT_LE(start_gate_drop_speed[0], 8.0f);
}

TEST_F(gate_fixture, ABikeTouchingTheGateHoldsItForThatTick) {
    run_until(20);
    const float drop = start_gate_drop[0];
    statues[0].last_hit_tick = current_tick;
    drop_start_gates();
    EXPECT_EQ(start_gate_drop[0], drop);
    EXPECT_EQ(start_gate_drop_speed[0], 0.0f);
    // The direct call didn't advance the tick. From 21, run_until(22) runs one tick, which takes
    // the speed from 0 to 0.25.
    ++current_tick;
    run_until(22);
    EXPECT_LT(start_gate_drop[0], drop) << "falls again from rest";
    EXPECT_FLOAT_EQ(start_gate_drop_speed[0], 0.25f);
}

TEST(RiderSpeed, PairsAreOrderedFastestFirst) {
    race_harness race{5, 2.0f, flat_height(0)};
    bike* bikes[3] = {&race.add_bike("sp125", 10, 10), &race.add_bike("sp125", 30, 10), &race.add_bike("sp125", 50, 10)};
    const float speeds[3] = {2, 9, 5};
    // The bikes ride towards negative z, so an order by signed velocity instead of speed would
    // come out reversed.
    for (int i = 0; i < 3; ++i) dBodySetLinearVel(bikes[i]->bodies[frame_body], 0, 0, -speeds[i]);
    bike* list[3] = {bikes[0], bikes[1], bikes[2]};
    heap_sort(list, 3, sizeof(bike*), compare_rider_speed);
    EXPECT_EQ(list[0], bikes[1]);
    EXPECT_EQ(list[1], bikes[2]);
    EXPECT_EQ(list[2], bikes[0]);
    EXPECT_EQ(compare_rider_speed(&bikes[0], &bikes[0]), 0);
}

}  // namespace
