// The state history: the ring's order and duplicates, the pair of states
// around a tick, interpolation and its limits, the wheel angles' wrap, and a
// bike rebuilt at a tick between, before and after its states.
#include "game/rider_history.h"

#include "core/globals.h"
#include "core/messages.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "support/race_harness.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds packed bike states byte by byte, stores them in the global rider histories and checks
// what comes back. put and get write and read a field of n bytes, lowest byte first, and state_at
// uses put to make a neutral state at a chosen place. The first tests look at which states a
// history keeps and which pair it picks for a tick, the next ones at how a pair is mixed. The last
// drives a real bike through slot 5, where picking and mixing work together. Histories are cleared
// before and after each test, as they outlive the fixture.
void put(packed_bike_state& s, int offset, int n, std::uint32_t v) {
    for (int i = 0; i < n; ++i) s.bytes[offset + i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t get(const packed_bike_state& s, int offset, int n) {
    std::uint32_t v = 0;
    // Starts at the highest byte and shifts down to the lowest, undoing put: bytes 0x34, 0x12 give
    // 0x1234.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | s.bytes[offset + i];
    return v;
}

// A state with the frame at fractions (x, y, z) of the extent, upright.
packed_bike_state state_at(double x, double y, double z) {
    packed_bike_state s{};
    // The largest 24-bit value, which stands for the far edge of the extent. The fraction is cut,
    // not rounded: 0.25 gives 4194303.
    const double m = 16777215;
    put(s, 0, 3, std::uint32_t(x * m));
    put(s, 3, 3, std::uint32_t(y * m));
    put(s, 6, 3, std::uint32_t(z * m));
    // A quaternion starts at each of these offsets, as w, x, y, z in 16 bits apiece, with -1 to 1
    // spread over 0 to 65535. 32768 is the nearest step to 0, about 0.000015 above it.
    for (int q : {9, 26}) {
        put(s, q, 2, 65535);  // w = 1
        for (int k = 1; k < 4; ++k) put(s, q + 2 * k, 2, 32768);
    }
    for (int j = 17; j <= 19; ++j) s.bytes[j] = 128;
    for (int c = 0; c < 3; ++c) put(s, 20 + 2 * c, 2, 32768);
    return s;
}

struct history_fixture : ::testing::Test {
    void SetUp() override {
        clear_rider_histories();
        // Interpolation needs this version: with 4 the older state comes back unmixed. A test that
        // lowers it relies on this line to restore it for the next.
        history_state_version = 5;
    }
    void TearDown() override { clear_rider_histories(); }
};

TEST_F(history_fixture, PairsAroundATickBeforeAndAfterTheStates) {
    for (int t : {100, 104, 108}) add_state_to_history(3, state_at(0.1, 0.5, 0.5), t);
    struct row {
        int tick, older, newer;
    };
    // A tick that falls on a state takes it as the newer of the pair: 104 gives 100 and 104. Only
    // the oldest state, with nothing before it, is the older one. Ticks outside the range get the
    // nearest pair, so the caller can run on from it.
    const row rows[] = {{106, 104, 108}, {104, 100, 104}, {100, 100, 104}, {90, 100, 104}, {108, 104, 108},
                        {200, 104, 108}, {-5, 100, 104}};
    for (const row& r : rows) {
        int o = 0, n = 0;
        ASSERT_TRUE(get_rider_history_pair(3, r.tick, o, n)) << r.tick;
        EXPECT_EQ(o, r.older) << r.tick;
        EXPECT_EQ(n, r.newer) << r.tick;
    }
    int o = 0, n = 0;
    EXPECT_FALSE(get_rider_history_pair(4, 100, o, n)) << "an empty history";
    clear_rider_histories();
    add_state_to_history(3, state_at(0.1, 0.5, 0.5), 50);
    ASSERT_TRUE(get_rider_history_pair(3, 10, o, n));
    EXPECT_EQ(o, 50);
    EXPECT_EQ(n, 50) << "one state: it is both";
    ASSERT_TRUE(get_rider_history_pair(3, 90, o, n));
    EXPECT_EQ(o, 50);
    EXPECT_EQ(n, 50);
}

TEST_F(history_fixture, DuplicatesAndOlderStatesAreDroppedAndTheRingKeepsTheNewest) {
    add_state_to_history(0, state_at(0.1, 0.5, 0.5), 100);
    // Carries another position, so that a replaced state would show in byte 2, the top byte of x:
    // 25 for 0.1, 230 for 0.9.
    add_state_to_history(0, state_at(0.9, 0.5, 0.5), 100);
    add_state_to_history(0, state_at(0.9, 0.5, 0.5), 96);
    const rider_history& h = rider_histories[0];
    EXPECT_EQ(h.ticks[h.head], 100);
    EXPECT_EQ(h.states[h.head].bytes[2], state_at(0.1, 0.5, 0.5).bytes[2]) << "the first state stays";
    EXPECT_EQ(h.unsent, 1);
    // Adds ticks 104 to 900, more than the ring holds, so the oldest are overwritten and unsent
    // stops at the ring's 128 instead of reaching 201.
    for (int t = 1; t <= 200; ++t) add_state_to_history(0, state_at(0.1, 0.5, 0.5), 100 + 4 * t);
    EXPECT_EQ(h.unsent, 128);
    EXPECT_EQ(h.ticks[h.head], 900);
    // Walks back from the newest. Adding history_length before the remainder keeps the index from
    // going negative: with head 10 and k 20 it is 118.
    for (int k = 1; k < history_length; ++k)
        EXPECT_EQ(h.ticks[(h.head - k + history_length) % history_length], 900 - 4 * k);
    int o = 0, n = 0;
    ASSERT_TRUE(get_rider_history_pair(0, 0, o, n));
    EXPECT_EQ(o, 900 - 4 * 127) << "before every state: the oldest kept";
    EXPECT_EQ(n, 900 - 4 * 126);
}

TEST_F(history_fixture, ASlotOutOfRangeIsReportedAndChangesNothing) {
    const int mark = message_ring_next;
    add_state_to_history(160, state_at(0.1, 0.5, 0.5), 4);
    add_state_to_history(-1, state_at(0.1, 0.5, 0.5), 4);
    EXPECT_EQ(messages_since(mark), (std::vector<std::string>{"add_state_to_history: slot out of range",
                                                               "add_state_to_history: slot out of range"}));
    int o = 0, n = 0;
    EXPECT_FALSE(get_rider_history_pair(160, 4, o, n));
    // Has no result to check; the call only has to return without touching a history that doesn't
    // exist.
    apply_rider_history_at_tick(160, 4);
}

TEST_F(history_fixture, InterpolationMixesEachFieldAndLimitsAllButThePositionToTheNewest) {
    packed_bike_state a = state_at(0.25, 0.5, 0.5), b = state_at(0.75, 0.5, 0.5), out{};
    put(a, 37, 2, 1000);
    put(b, 37, 2, 3000);
    a.bytes[36] = 0x15;
    b.bytes[36] = 0x27;
    a.bytes[17] = 100;
    b.bytes[17] = 200;
    a.bytes[18] = 101;
    b.bytes[18] = 103;
    // A quarter turn about y for b's frame.
    put(b, 9, 2, std::uint32_t(std::floor((std::sqrt(0.5) + 1) * 0.5 * 65535 + 0.5)));
    // y is the third component, at 9 + 4 = 13. A quarter turn has w = y = cos(45 degrees) =
    // 0.7071, stored as 55938 in both.
    put(b, 13, 2, std::uint32_t(std::floor((std::sqrt(0.5) + 1) * 0.5 * 65535 + 0.5)));
    interpolate_packed_state(out, a, b, 0.5f);
    EXPECT_NEAR(get(out, 0, 3) / 16777215.0, 0.5, 1e-6);
    EXPECT_EQ(get(out, 37, 2), 2000u);
    EXPECT_EQ(out.bytes[17], 150);
    EXPECT_EQ(out.bytes[18], 102) << "the reserved bit is written as 0";
    EXPECT_EQ(out.bytes[36], 0x15) << "the flags are the older state's";
    // Halfway about y: w = cos(pi/8), y = sin(pi/8).
    EXPECT_NEAR(2.0 * get(out, 9, 2) / 65535 - 1, std::cos(3.14159265 / 8), 1e-4);
    // Halfway through a quarter turn is 45 degrees, and a quaternion holds half the angle, 22.5
    // degrees or pi/8.
    EXPECT_NEAR(2.0 * get(out, 13, 2) / 65535 - 1, std::sin(3.14159265 / 8), 1e-4);

    // Far past the newest: the position runs on to the track's edge, the
    // rest stays at b.
    interpolate_packed_state(out, a, b, 17.0f);
    // 0.25 + 17 * 0.5 = 8.75 lies far outside the extent and is held at 1, the largest 24-bit
    // value, instead of wrapping.
    EXPECT_EQ(get(out, 0, 3), 16777215u);
    EXPECT_EQ(get(out, 37, 2), 3000u);
    EXPECT_EQ(out.bytes[17], 200);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(double(get(out, 9 + 2 * k, 2)), double(get(b, 9 + 2 * k, 2)), 1) << k;

    interpolate_packed_state(out, a, b, 0.0f);
    EXPECT_EQ(std::memcmp(out.bytes, a.bytes, packed_state_bytes), 0) << "f = 0 is a itself";
    history_state_version = 4;
    interpolate_packed_state(out, a, b, 0.5f);
    EXPECT_EQ(std::memcmp(out.bytes, a.bytes, packed_state_bytes), 0) << "old demos are never interpolated";
}

TEST_F(history_fixture, WheelAnglesTakeTheNearerWayRound) {
    struct row {
        int from, to, halfway;
    };
    // Wheels turn forward: a step back of more than an eighth of a turn is
    // taken as most of a turn forward.
    const row rows[] = {{250, 5, 0}, {5, 250, 0}, {10, 30, 20}, {120, 100, 110}, {200, 120, 33}};
    // An eighth of a turn is about 32 steps. From 120 to 100 is 20 back and is taken as such,
    // halfway 110. From 200 to 120 is 80 back, so it becomes 175 forward: 200 + 87.5 - 255 = 32.5.
    // From 5 to 250 is 245 forward, taken as 10 back, halfway 0.
    for (const row& r : rows) {
        packed_bike_state a = state_at(0.5, 0.5, 0.5), b = a, out{};
        a.bytes[34] = std::uint8_t(r.from);
        b.bytes[34] = std::uint8_t(r.to);
        interpolate_packed_state(out, a, b, 0.5f);
        EXPECT_NEAR(out.bytes[34] % 255, r.halfway, 1) << r.from << " to " << r.to << " (255 is a whole turn)";
    }
    packed_bike_state a = state_at(0.5, 0.5, 0.5), b = a, out{};
    a.bytes[35] = 250;
    b.bytes[35] = 5;
    // From 250 to 5 is 10 steps forward, and a quarter of that gives 252.5; the half added below
    // allows for rounding.
    interpolate_packed_state(out, a, b, 0.25f);
    EXPECT_NEAR(out.bytes[35], 252.5 + 0.5, 1) << "forward through 0, not back through a turn";
}

// A rider driven from its history on flat ground.
struct history_rider : history_fixture {
    race_harness race{5, 2.0f, flat_height(0)};
    bike* b = nullptr;
    void SetUp() override {
        // The override hides the base SetUp, so it has to be called here, or old states and
        // another version could carry over.
        history_fixture::SetUp();
        b = &race.add_bike("sp125", 20, 20);
        disable_bike(*b);
        rider_slots[5] = b;
        rider_slot_modes[5] = mode_history;
    }
    void TearDown() override {
        // The slot is a global and would go on pointing at this test's bike after the fixture is
        // gone.
        rider_slots[5] = nullptr;
        history_fixture::TearDown();
    }
    double x_at(int tick) {
        // Moves the bike as well as reading it, so the body keeps the state of the last call,
        // which the velocity check at the end relies on.
        apply_rider_history_at_tick(5, tick);
        return dBodyGetPosition(b->bodies[frame_body])[0];
    }
};

TEST_F(history_rider, RebuiltBetweenBeforeAndPastItsStates) {
    const double extent = current_terrain->size;
    EXPECT_GT(x_at(106), 0.0);
    const double before = x_at(106);
    EXPECT_EQ(x_at(106), before) << "an empty history leaves the bike where it was";
    add_state_to_history(5, state_at(0.20, 0.01, 0.5), 100);
    add_state_to_history(5, state_at(0.21, 0.01, 0.5), 104);
    add_state_to_history(5, state_at(0.22, 0.01, 0.5), 108);
    const double at100 = x_at(100), at104 = x_at(104), at108 = x_at(108);
    // One pace between states is 0.01 of the terrain's size in 4 ticks. The small tolerance leaves
    // room for the 24-bit steps of the position.
    EXPECT_NEAR(at104 - at100, 0.01 * extent, 0.01);
    EXPECT_NEAR(x_at(106), (at104 + at108) / 2, 0.01) << "halfway between 104 and 108";
    EXPECT_EQ(x_at(90), at100) << "before every state: the oldest";
    // Past the newest it runs on at the last pace for at most 64 ticks.
    EXPECT_NEAR(x_at(200) - at104, 17 * (at108 - at104), 0.05);
    // The limit is 108 + 64 = 172, so 200 and 300 both end there. Counted from the older state
    // that is (172 - 104) / 4 = 17 paces, the factor used above.
    EXPECT_EQ(x_at(300), x_at(172));
    const dReal* v = dBodyGetLinearVel(b->bodies[frame_body]);
    EXPECT_NEAR(v[0], (at108 - at104) / (4 * time_step), 0.5) << "velocity from the pair";
}

}  // namespace
