// The ghost rule: who is off course against the leading rider's pace, the
// off-pace part between the local rider and another, and the ghost test of
// a slot for drawing and sound.
#include "game/classification.h"
#include "game/frame_loop.h"
#include "game/ghost_rule.h"
#include "game/options.h"
#include "race_progress_course.h"

#include <gtest/gtest.h>

namespace {

struct GhostRule : course_fixture {
    void SetUp() override {
        course_fixture::SetUp();
        // The leader has passed indices 0..3, 100 ticks apart.
        set_progress(add_rider(0, mode_auto_pilot), {200, 300, 400, 500});
        add_rider(1, mode_auto_pilot);  // the local rider
        add_rider(2, mode_auto_pilot);  // the other
    }
    static void set_progress(bike& b, const std::vector<int>& ticks) {
        reset_rider_to_gate(b, 0);
        for (int g = 0; g < int(ticks.size()); ++g) set_rider_gate_tick(b, g, ticks[std::size_t(g)]);
        b.next_gate = int(ticks.size());
        b.finished = 0;
    }
};

TEST_F(GhostRule, TheLeaderIsNeverOffCourseAndTheSlowAreAfterOneAndAHalfTimesItsPacePlusTenSeconds) {
    bike& slow = *riders[2];
    set_progress(slow, {200, 300});
    update_race_classification();
    current_tick = 100000;
    for (int g = 1; g <= 4; ++g) EXPECT_EQ(is_rider_off_course(*riders[0], g), 0) << g;
    // The stretch to index 2 took the leader 100 ticks: 1.5 x 100 / 128 s +
    // 10 s allowed from the slow rider's tick 300 at index 1.
    current_tick = 300 + 1429;
    EXPECT_EQ(is_rider_off_course(slow, 2), 0);
    current_tick = 300 + 1430;
    EXPECT_EQ(is_rider_off_course(slow, 2), 1);
    EXPECT_EQ(is_rider_off_course(slow, 1), 0) << "it rode that stretch at the leader's pace";
    EXPECT_EQ(is_rider_off_course(slow, 5), 0) << "nobody ahead has passed index 5";
    // Once past, the stretch is timed by its own tick.
    set_rider_gate_tick(slow, 2, 1800);
    slow.next_gate = 3;
    EXPECT_EQ(is_rider_off_course(slow, 2), 1);
    set_rider_gate_tick(slow, 2, 1700);
    EXPECT_EQ(is_rider_off_course(slow, 2), 0);
}

struct off_pace_case {
    const char* what;
    std::vector<int> local, other;
    int local_finished, other_finished;
    int tick;
    int ghost;
};

TEST_F(GhostRule, TheOffPacePartBetweenTheLocalRiderAndAnother) {
    const int ten_seconds = 100 + 1280;
    const off_pace_case cases[] = {
        {"in the first ten seconds nobody", {200}, {}, 0, 0, ten_seconds - 1, 0},
        {"an other short of its first gate", {200}, {}, 0, 0, ten_seconds, 1},
        {"before the local rider's first gate, nobody", {}, {}, 0, 0, ten_seconds, 0},
        {"a rider on the pace is solid", {200, 300}, {200, 300}, 0, 0, 1700, 0},
        {"a finished other for a racing local rider", {200}, {200}, 0, 1, ten_seconds, 1},
        {"once the local rider has finished, nobody", {200}, {200}, 1, 1, ten_seconds, 0},
        {"an other off course", {200, 300, 400, 500}, {200, 300}, 0, 0, 1730, 1},
        {"an other not yet off course", {200, 300, 400, 500}, {200, 300}, 0, 0, 1729, 0},
        {"a local rider off course sees all solid", {200, 300}, {200, 300}, 0, 0, 1730, 0},
    };
    for (const off_pace_case& c : cases) {
        SCOPED_TRACE(c.what);
        set_progress(*riders[1], c.local);
        set_progress(*riders[2], c.other);
        current_tick = c.tick;
        update_race_classification();
        riders[1]->finished = c.local_finished;
        riders[2]->finished = c.other_finished;
        EXPECT_EQ(is_off_pace_ghost(*riders[1], *riders[2]), c.ghost);
    }
    // With one rider in the running order nobody is off pace.
    rider_slots[0] = rider_slots[2] = nullptr;
    set_progress(*riders[1], {200});
    update_race_classification();
    EXPECT_EQ(is_off_pace_ghost(*riders[1], *riders[1]), 0);
}

TEST_F(GhostRule, WhoIsAGhostBySlot) {
    current_tick = 500;
    EXPECT_EQ(is_rider_ghost(5), 1) << "an empty slot";
    EXPECT_EQ(is_rider_ghost(no_slot), 1);
    rider_slot_modes[1] = mode_local_human;
    EXPECT_EQ(is_rider_ghost(1), 0);
    EXPECT_EQ(is_rider_ghost(2), 0) << "an auto pilot";
    rider_slot_modes[2] = mode_history;
    EXPECT_EQ(is_rider_ghost(2), 1) << "a recorded rider without states near now";
    // Online in warm-up the local rider is a ghost while another is viewed.
    net_socket = 3;
    online_start_place = no_slot;
    local_rider_slot = 1;
    viewed_slot = 0;
    EXPECT_EQ(is_rider_ghost(1), 1);
    viewed_slot = 1;
    EXPECT_EQ(is_rider_ghost(1), 0);
    online_start_place = 4;
    viewed_slot = 0;
    EXPECT_EQ(is_rider_ghost(1), 0) << "after the warm-up";
    viewed_slot = 0;
}

// A ghost is silent; the viewed rider has the whole level, the others the
// Competitor Volume share of it.
TEST_F(GhostRule, AGhostIsNotHeard) {
    current_tick = 500;
    opt_comp_volume.value = 5;
    rider_slot_modes[1] = mode_local_human;
    rider_slot_modes[2] = mode_history;  // no states near now: a ghost
    viewed_slot = 1;
    struct row {
        int slot;
        double gain;
    } rows[] = {{1, 0.8}, {0, 0.4}, {2, 0.0}};
    for (const row& r : rows) EXPECT_DOUBLE_EQ(rider_voice_gain(r.slot, 0.8), r.gain) << "slot " << r.slot;
    viewed_slot = 2;
    EXPECT_EQ(rider_voice_gain(2, 0.8), 0.0) << "viewed or not";
    viewed_slot = 0;
}

}  // namespace
