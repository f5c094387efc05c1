// The frame advance: lock-fps, warp, the 128 fps cap and the 0.125 s cap;
// the online stretch; the frame-time histogram; the tick deadline.
#include "core/globals.h"
#include "game/frame_loop.h"
#include "game/tick_driver.h"

#include <gtest/gtest.h>

namespace {

constexpr double dt = time_step;

TEST(FrameAdvance, PlainFramesAreCappedAtAnEighthOfASecondAndSleepOutAShortTick) {
    struct row {
        double elapsed, advance, sleep;
    } rows[] = {
        {1.0, 0.125, 0},            // a slow frame runs 16 ticks, no more
        {0.125, 0.125, 0},
        {0.05, 0.05, 0},
        {dt, dt, 0},
        {dt / 4, dt / 4, dt * 3 / 4},  // sleeps out the tick; the advance is what the clock then shows
    };
    for (const row& r : rows) {
        frame_advance a = compute_frame_advance(r.elapsed, 0, 0, 0);
        EXPECT_DOUBLE_EQ(a.advance, r.advance) << r.elapsed;
        EXPECT_DOUBLE_EQ(a.sleep, r.sleep) << r.elapsed;
    }
    EXPECT_EQ(advance_after_sleep(0.2), 0.125);
    EXPECT_EQ(advance_after_sleep(dt), dt);
}

TEST(FrameAdvance, LockFpsAdvancesExactlyOneFrameWhateverTheClockShows) {
    for (double elapsed : {0.0, 0.01, 1.0 / 30, 0.5, 3.0}) {
        frame_advance a = compute_frame_advance(elapsed, 30, 0, 0);
        EXPECT_EQ(a.advance, 1.0 / 30) << elapsed;
        EXPECT_DOUBLE_EQ(a.sleep, elapsed < 1.0 / 30 ? 1.0 / 30 - elapsed : 0) << elapsed;
    }
    // Lock-fps wins over warp; warp runs 100 ticks without sleeping.
    EXPECT_EQ(compute_frame_advance(0.0, 30, 1, 0).advance, 1.0 / 30);
    frame_advance w = compute_frame_advance(0.0, 0, 1, 0);
    EXPECT_EQ(w.advance, 100 * dt);
    EXPECT_EQ(w.sleep, 0);
}

TEST(FrameAdvance, OnlineTheOfflineOptionsDoNothing) {
    EXPECT_EQ(compute_frame_advance(1.0, 30, 0, 1).advance, 0.125);
    EXPECT_EQ(compute_frame_advance(0.05, 0, 1, 1).advance, 0.05);
}

TEST(FrameAdvance, OnlineTheAdvanceStretchesTowardTheServersTick) {
    // 10 ticks behind before the start, the same during the race, 3 ahead.
    EXPECT_NEAR(online_advance_factor(110, 100, 1000), 1 + 3 * 9.0 / 128, 1e-12);
    EXPECT_NEAR(online_advance_factor(2110, 2100, 1000), 1 + 0.125 * (8 * 9.0 / 128), 1e-12);
    EXPECT_NEAR(online_advance_factor(97, 100, 1000), 0.5 + 0.5 * (1 - 4.0 / 128), 1e-12);
    EXPECT_EQ(online_advance_factor(101, 100, 1000), 1.0);  // in step
    EXPECT_EQ(online_advance_factor(0, 1000, 0), 0.5);      // far ahead: half speed
    EXPECT_EQ(online_advance_factor(1000, 0, 2000), 4.0);   // far behind before the start
    EXPECT_EQ(online_advance_factor(3000, 2000, 0), 1.125); // far behind in the race
}

TEST(FrameAdvance, HistogramBuckets) {
    EXPECT_EQ(frame_time_bucket(0), 0);
    EXPECT_EQ(frame_time_bucket(dt * 0.99), 0);
    EXPECT_EQ(frame_time_bucket(dt), 1);
    EXPECT_EQ(frame_time_bucket(dt * 63), 6);
    EXPECT_EQ(frame_time_bucket(dt * 64), 7);
    EXPECT_EQ(frame_time_bucket(10), 7);
}

TEST(TickDeadline, EachTickStandsForItsOwnMomentOfTheFrame) {
    // A frame of 0.125 s at now = 50: its sixteen ticks stand for 49.875 + k/128.
    const double now = 50, target = 2.0;
    for (int k = 1; k <= 16; ++k) EXPECT_DOUBLE_EQ(tick_deadline(now, target, 1.875 + k * dt), now - 0.125 + k * dt);
    EXPECT_EQ(tick_deadline(now, target, target), now);  // the last tick takes everything
}

}  // namespace
