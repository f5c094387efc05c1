// The auto pilot's line pick on a one-switch-point lap of two learned lines:
// the slot picked follows from the look-ahead score (the cheapest chain over
// a chain's cost), the three seconds a recent pick takes to recover and the
// match of a line that starts near the bike or on the followed turn, worked
// out by hand per case.
#include "game/auto_pilot.h"
#include "game/auto_pilot_lines.h"

#include "core/globals.h"
#include "game/race_state.h"
#include "learned_lines_table.h"
#include "sim/bike.h"
#include "support/race_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int now = 20 * 128;  // before the best chains count (40 s)

struct line_pick : line_table_fixture {
    race_harness race{5, 2.0f, flat_height(0)};
    bike* b = nullptr;

    void SetUp() override {
        use_table(1, 1);
        std::fill(chains.begin(), chains.end(), 0);
        b = &race.add_bike("sp125", 0, 0);
        set_auto_pilot_personality(*b, "taml");  // level 1 with nobody near
        current_tick = now;
    }
    void TearDown() override {
        b->followed_line.release();
        current_tick = 0;
        line_table_fixture::TearDown();
    }

    // A line of four points 10 ft apart along +x from (dx, 0, dz) off the
    // frame, its 8-segment chain weighing 8 x segment_ticks.
    void set_line(int j, float dx, float dz, int segment_ticks, int picked_ticks_ago) {
        const dReal* X = dBodyGetPosition(b->bodies[frame_body]);
        std::vector<float> xz;
        for (int i = 0; i < 4; ++i) {
            xz.push_back(float(X[0]) + dx + 10.0f * float(i));
            xz.push_back(float(X[2]) + dz);
        }
        racing_line_slot& s = slot(1, j);
        set_points(s, xz, 40, float(X[1]));
        set_stats(s, 5, 0, 5 * segment_ticks);
        s.last_picked_tick = now - picked_ticks_ago;
    }
    // The slot of the line the rider picks for its second segment, -1 for
    // an empty one, following the line given.
    int pick(const std::vector<racing_line_point>& followed = {}) {
        b->followed_line.release();
        for (const racing_line_point& p : followed) b->followed_line.append(p);
        b->autopilot_point = 0;
        b->autopilot_slot_counter = 1;
        std::fill(std::begin(b->autopilot_recent_lines), std::end(b->autopilot_recent_lines), 0);
        pick_auto_pilot_line(*b);
        for (int j = 0; j < slots_per_point; ++j)
            if (slot(1, j).point_count > 0 && slot(1, j).line_id == b->autopilot_recent_lines[1]) return j;
        return -1;
    }
};

TEST_F(line_pick, TheGreatestOfScoreTimesRecoveryPlusMatchIsPicked) {
    // Slot 0's chain costs 480 ticks, slot 1's 320: scores 2/3 and 1. The
    // recovery is the time since the last pick over 3 s, at most 1; the
    // match 10 x ((100 - D) / 96)^3 for a start D ft from the frame.
    constexpr int long_ago = 100000;
    const struct {
        float start0;  // slot 0's start ahead of the frame
        int ago1;      // ticks since slot 1 was picked
        int ago0;
        int picked;
        const char* why;
    } cases[] = {
        {300, long_ago, long_ago, 1, "2/3 against 1"},
        {300, 243, long_ago, 0, "1 x 1.9 s / 3 s = 0.633 against 2/3"},
        {300, 269, long_ago, 1, "1 x 2.1 s / 3 s = 0.700 against 2/3"},
        {68, long_ago, long_ago, 0, "2/3 + 10 x (32/96)^3 = 1.037 against 1"},
        {70, long_ago, long_ago, 1, "2/3 + 10 x (30/96)^3 = 0.972 against 1"},
        {3, long_ago, 0, 0, "just picked, but starting 3 ft away: 0 + 10 against 1"},
    };
    for (const auto& c : cases) {
        set_line(0, c.start0, 0, 60, c.ago0);
        set_line(1, 0, 300, 40, c.ago1);
        EXPECT_EQ(pick(), c.picked) << c.why;
    }
}

TEST_F(line_pick, AFollowedTurnIsMatchedByWhereAndHowFastALineStartsOnIt) {
    // The followed line ends on a turn of radius 50 at speed V; a line of
    // two points (which can start no chain, so every slot scores 1) starts
    // F ft from the turn's centre and goes on S ft from it at 40 ft/s. Its
    // match a x (b x c)^3, a = (V - 40 - 15) x -0.2, b = (|50 - F| - 5) x
    // -2/7, c = (|S - F| - 3) x -0.5, each clamped to 0 .. 1, must beat the
    // empty slots' 1/3, picked a second ago, since it was picked just now.
    const dReal* X = dBodyGetPosition(b->bodies[frame_body]);
    const float cx = float(X[0]), cy = float(X[1]), cz = float(X[2]) - 100;
    auto on_turn = [&](float radius, float angle, float speed) {
        return racing_line_point{{cx + radius * std::sin(angle), cy, cz + radius * std::cos(angle)}, speed, 0};
    };
    for (int j = 1; j < slots_per_point; ++j) slot(1, j).last_picked_tick = now - 128;
    const struct {
        float V, F, S;
        int picked;
        const char* why;
    } cases[] = {
        {50, 50, 50, 0, "on the turn at its speed: 1"},
        {53.2f, 50, 50, 0, "a = 0.36"},
        {53.5f, 50, 50, -1, "a = 0.3"},
        {50, 52.3f, 52.3f, 0, "b = 0.771: 0.459"},
        {50, 47.2f, 47.2f, -1, "b = 0.629: 0.249"},
        {50, 50, 51.4f, 0, "c = 0.8: 0.512"},
        {50, 50, 48.2f, -1, "c = 0.6: 0.216"},
    };
    for (const auto& c : cases) {
        racing_line_slot& s = slot(1, 0);
        free_memory(s.points);
        s.points = static_cast<racing_line_point*>(allocate_or_die(sizeof(racing_line_point) * 2));
        s.points[0] = on_turn(c.F, 0.3f, 40);
        s.points[1] = on_turn(c.S, 0.4f, 40);
        s.point_count = 2;
        s.line_id = ++racing_line_id_counter;
        s.last_picked_tick = now;
        EXPECT_EQ(pick({on_turn(50, 0, c.V), on_turn(50, 0.1f, c.V), on_turn(50, 0.2f, c.V)}), c.picked) << c.why;
    }
}

}  // namespace
