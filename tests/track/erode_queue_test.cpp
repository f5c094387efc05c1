// Ruts: the recorder's points and packets, the packet's wire form, the
// erode queue with its budget and protected point, and the ground it digs.
#include "core/messages.h"
#include "game/globals.h"
#include "support/bike_world.h"
#include "support/small_track.h"
#include "support/support.h"
#include "track/erode_queue.h"
#include "track/terrain.h"
#include "track/track_directory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const scratch_search_folders& folders = track_test_folders("erode-queue");

using packet = std::vector<unsigned char>;

// A packet of n points from (32, 32) with steps of +1 in x, pushing along
// +x, each standing for 3 samples.
packet sample_packet(int n) {
    rut_recorder r{};
    for (int k = 0; k < n; ++k) r.points[k] = erode_point{32.0f + k, 32.0f, 1.0f, 0.0f, 3};
    r.point_count = n;
    r.delta_min[0] = r.delta_max[0] = 1.0f;
    unsigned char bytes[erode_packet_bytes];
    const int length = encode_rut_packet(bytes, r);
    return packet(bytes, bytes + length);
}

struct ErodeQueue : bike_world_fixture {
    // Flat ground at height 10, 64 feet across, one foot between samples.
    std::unique_ptr<current_small_track> track;

    void SetUp() override {
        bike_world_fixture::SetUp();
        reload();
        current_tick = 1000;
    }
    void reload() {
        track.reset();
        track = std::make_unique<current_small_track>(small_track_folder(folders.data, 5, 1.0f, 10.0f, 10.0f));
        ASSERT_EQ(track->loaded, 1);
        reset_erode_queue();
    }
    void TearDown() override {
        track.reset();
        reset_erode_queue();
        bike_world_fixture::TearDown();
    }
    std::vector<float> heights() const {
        const terrain& g = *current_terrain;
        return std::vector<float>(g.heights, g.heights + g.grid_size * g.grid_size);
    }
    void queue(const packet& p) {
        add_fuzz_seed("erode_packet", std::string(p.begin(), p.end()));
        queue_erode_packet(p.data(), static_cast<int>(p.size()));
    }
};

TEST_F(ErodeQueue, PacketLengthsGivePointCounts) {
    packet two = sample_packet(2);
    ASSERT_EQ(two.size(), 21u);
    struct length_case {
        int length;
        int points;
    };
    for (length_case c : {length_case{16, 0}, {17, 1}, {20, 1}, {21, 2}}) {
        reset_erode_queue();
        queue(packet(two.begin(), two.begin() + c.length));
        EXPECT_EQ(erode_queue_count, c.points) << c.length;
    }
    reset_erode_queue();
    packet other_kind = two;
    other_kind[0] = 2;
    queue(other_kind);
    EXPECT_EQ(erode_queue_count, 0);
}

TEST_F(ErodeQueue, DecodedPointsFollowTheRecordedOnes) {
    rut_recorder r{};
    const float xs[] = {10.3f, 11.1f, 12.7f, 12.2f, 15.9f};
    for (int k = 0; k < 5; ++k) r.points[k] = erode_point{xs[k], 20.0f + 0.5f * k, 0.6f, -0.8f, k == 4 ? 16 : k + 1};
    r.point_count = 5;
    r.delta_min[0] = -0.5f;
    r.delta_max[0] = 3.7f;
    r.delta_min[1] = r.delta_max[1] = 0.5f;
    unsigned char bytes[erode_packet_bytes];
    const int length = encode_rut_packet(bytes, r);
    ASSERT_EQ(length, 17 + 4 * 4);
    queue(packet(bytes, bytes + length));
    ASSERT_EQ(erode_queue_count, 5);
    for (int k = 0; k < 5; ++k) {
        const erode_point& p = erode_queue[k];
        EXPECT_NEAR(p.x, r.points[k].x, 0.01f) << k;
        EXPECT_NEAR(p.z, r.points[k].z, 0.01f) << k;
        EXPECT_NEAR(p.push_x, 0.6f, 1.0f / 32) << k;
        EXPECT_NEAR(p.push_z, -0.8f, 1.0f / 32) << k;
        EXPECT_EQ(p.samples, r.points[k].samples & 15) << k;  // 16 arrives as 0
    }
    rut_recorder empty{};
    EXPECT_EQ(encode_rut_packet(bytes, empty), 0);
}

TEST_F(ErodeQueue, PacketsThatWouldLeaveTheFieldAreDropped) {
    packet far = sample_packet(2);
    // Largest steps of +1024 and a step byte of 255: the second point lands
    // a thousand feet off the field.
    far[5] = far[6] = 0xff;
    far[17] = 255;
    queue(far);
    EXPECT_EQ(erode_queue_count, 0);
}

TEST_F(ErodeQueue, APointThatPushesNowhereIsKeptAndTheRestOfItsPacketToo) {
    packet three = sample_packet(3);
    three[17 + 2] = three[17 + 3] = 32 << 2;  // the second point's push decodes to (0, 0)
    queue(three);
    ASSERT_EQ(erode_queue_count, 3);
    EXPECT_EQ(erode_queue[1].push_x, 0.0f);
    EXPECT_EQ(erode_queue[1].push_z, 0.0f);
    EXPECT_NEAR(erode_queue[2].x, 34.0f, 0.01f);
    packet alone = sample_packet(1);
    alone[15] = alone[16] = 32 << 2;
    queue(alone);
    EXPECT_EQ(erode_queue_count, 4);
    process_erode_queue(nullptr, 1024.0f);
    EXPECT_EQ(erode_queue_count, 0);
    for (float h : heights()) ASSERT_TRUE(std::isfinite(h));
}

TEST_F(ErodeQueue, OnlyAPointDugEndsTheHoldBackWait) {
    // On flat ground a point that carries dirt fails a slope test that asks
    // for a rise.
    for (tile_erode_params& e : current_terrain->tile_erode) e.erode_min_slope = 0.5f;
    queue(sample_packet(2));  // (32, 32) and (33, 32)
    const float near_both[2] = {32.5f, 36.0f};
    process_erode_queue(near_both, 1024.0f);
    ASSERT_EQ(erode_queue_count, 2);
    const int deadline = current_tick + 256;
    ASSERT_EQ(erode_deadline_tick, deadline);
    // The rider moves on: the first point is skipped, the second still waits
    // for the deadline already set.
    current_tick += 100;
    const float near_second[2] = {42.5f, 32.0f};
    process_erode_queue(near_second, 1024.0f);
    EXPECT_EQ(erode_queue_count, 1);
    EXPECT_EQ(erode_deadline_tick, deadline);
    current_tick = deadline + 1;
    process_erode_queue(near_second, 1024.0f);
    EXPECT_EQ(erode_queue_count, 0);
}

TEST_F(ErodeQueue, FreeingOrLoadingATrackEmptiesTheQueue) {
    queue(sample_packet(5));
    ASSERT_EQ(erode_queue_count, 5);
    track.reset();
    EXPECT_EQ(erode_queue_count, 0);
    // Points left in the ring by any other way are not dug into the next track.
    erode_queue_count = 3;
    erode_deadline_tick = current_tick;
    track = std::make_unique<current_small_track>(small_track_folder(folders.data, 5, 1.0f, 10.0f, 10.0f));
    ASSERT_EQ(track->loaded, 1);
    EXPECT_EQ(erode_queue_count, 0);
    EXPECT_EQ(erode_deadline_tick, INT_MAX);
}

TEST_F(ErodeQueue, TheSamePacketsDigTheSameGroundTwice) {
    std::vector<float> runs[2];
    for (auto& run : runs) {
        reload();
        const std::vector<float> before = heights();
        for (int n : {1, 2, 5, 17}) queue(sample_packet(n));
        EXPECT_EQ(erode_queue_count, 25);
        process_erode_queue(nullptr, 1024.0f);
        EXPECT_EQ(erode_queue_count, 0);
        run = heights();
        EXPECT_NE(run, before);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
}

TEST_F(ErodeQueue, BudgetAndProtectedPoint) {
    for (int i = 0; i < 40; ++i) queue(sample_packet(1));
    process_erode_queue(nullptr, 1024.0f);
    EXPECT_EQ(erode_queue_count, 8);  // 32 a tick while the backlog is short

    const float nine_feet_away[2] = {32.0f, 41.0f};
    process_erode_queue(nine_feet_away, 1024.0f);
    EXPECT_EQ(erode_queue_count, 8);
    EXPECT_EQ(erode_deadline_tick, current_tick + 256);
    current_tick += 256;
    process_erode_queue(nine_feet_away, 1024.0f);
    EXPECT_EQ(erode_queue_count, 8);
    current_tick += 1;
    process_erode_queue(nine_feet_away, 1024.0f);
    EXPECT_EQ(erode_queue_count, 0);
    EXPECT_EQ(erode_deadline_tick, INT_MAX);
}

TEST_F(ErodeQueue, AFullQueueDropsPointsAndSaysSoOnce) {
    const packet full = sample_packet(64);
    const int mark = message_ring_next;
    for (int i = 0; i < erode_queue_size / 64 + 2; ++i) queue_erode_packet(full.data(), static_cast<int>(full.size()));
    EXPECT_EQ(erode_queue_count, erode_queue_size);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Erode queue full!"});
    // The oldest point is still the first one queued.
    EXPECT_NEAR(erode_queue[erode_queue_read].x, 32.0f, 0.01f);
}

TEST_F(ErodeQueue, LimitTableScalesTheBrushes) {
    tile_erode_params e{};
    e.limit_count = 2;
    e.limit_depth[0] = 0;
    e.limit_outer[0] = e.limit_inner[0] = 1;
    e.limit_depth[1] = 1;
    float outer = 0, inner = 0;
    erode_limit_factors(e, 0.25f, outer, inner);
    EXPECT_FLOAT_EQ(outer, 0.75f);
    EXPECT_FLOAT_EQ(inner, 0.75f);
    erode_limit_factors(e, 2.0f, outer, inner);
    EXPECT_EQ(outer, 0.0f);
    erode_limit_factors(e, -1.0f, outer, inner);
    EXPECT_EQ(outer, 1.0f);
}

struct RutRecorder : ErodeQueue {
    rut_recorder r{};
    wheel_contact wheel{};

    void SetUp() override {
        ErodeQueue::SetUp();
        wheel.body = dBodyCreate(world);
        dBodySetLinearVel(wheel.body, 20, 0, 0);  // above the full-strength speed
        wheel.depth = 0.1f;
        wheel.point = vec3{5.0f, 10.0f, 30.0f};
        wheel.feedback.f1[0] = 200;  // beyond the upper force
    }
    // One tick of rolling: dx along x.
    void roll(float dx) {
        current_tick += 1;
        wheel.point.x += dx;
        record_rut_point(r, wheel);
    }
};

TEST_F(RutRecorder, PointsGroupSamplesByTravel) {
    for (int i = 0; i < 6; ++i) roll(0.125f);
    // An eighth of a foot a tick: the fifth sample would make half a foot
    // and closes the point of the first four.
    EXPECT_EQ(r.point_count, 1);
    EXPECT_EQ(r.points[0].samples, 4);
    EXPECT_FLOAT_EQ(r.points[0].push_x, 1.0f);
    EXPECT_EQ(r.sample_count, 2);
}

TEST_F(RutRecorder, APacketGoesOutWhenTheWheelLeavesTheGround) {
    for (int i = 0; i < 10; ++i) roll(0.6f);
    EXPECT_EQ(r.point_count, 9);
    wheel.depth = 0;
    for (int i = 0; i < 64; ++i) roll(0.0f);
    EXPECT_EQ(erode_queue_count, 0);
    roll(0.0f);
    EXPECT_EQ(erode_queue_count, 10);
    EXPECT_EQ(r.point_count, 0);
    EXPECT_EQ(r.sample_count, 0);
}

TEST_F(RutRecorder, AFullPacketIsSentBeforeThe65thPoint) {
    for (int i = 0; i < 66; ++i) roll(0.6f);
    EXPECT_EQ(erode_queue_count, 64);
    EXPECT_EQ(r.point_count, 1);
}

TEST_F(RutRecorder, AWideSpreadStartsANewPacket) {
    for (int i = 0; i < 4; ++i) roll(0.6f);
    ASSERT_EQ(r.point_count, 3);
    roll(70.0f);  // closes the fourth point
    roll(0.6f);   // closes the far one: the steps now spread over 64 feet
    EXPECT_EQ(erode_queue_count, 4);
    EXPECT_EQ(r.point_count, 1);
    EXPECT_NEAR(r.points[0].x, 5.0f + 4 * 0.6f + 70.0f, 1e-3f);
}

}  // namespace
