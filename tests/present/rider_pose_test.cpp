// Rider pose: the limb solver over targets in and out of reach (never a
// NaN), the bones of a rider sitting on his bike with the hands on the grips
// and the feet on the pegs, the throttle's elbow, the shins' side axis, the
// helmet's turn and the lean-back.
#include "present/rider_pose.h"

#include "sim/rider_feet.h"
#include "sim/vector_ops.h"
#include "support/race_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

vec3 load(const float* p) { return {p[0], p[1], p[2]}; }

vec3 joint_of(const float (&root)[3], float l1, const float (&target)[3], float l2, const float (&pole)[3]) {
    float joint[3];
    solve_two_bone_ik(joint, root, l1, target, l2, pole);
    return load(joint);
}

bool finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct ik_case {
    const char* what;
    float target[3];
    float pole[3];
    float l1, l2;
};

TEST(two_bone_ik, joints_over_targets_in_and_out_of_reach) {
    const float root[3] = {1, 2, 3};
    const ik_case cases[] = {
        {"in reach", {2.5f, 2, 3}, {2, 4, 3}, 1, 1},
        {"in reach, unequal", {1, 0.5f, 3.4f}, {1, 1, 1}, 0.9f, 1.15f},
        {"just inside 95 %", {1 + 1.89f, 2, 3}, {2, 3, 3}, 1, 1},
        {"out of reach", {11, 2, 3}, {2, 5, 3}, 1, 1},
        {"far out of reach", {1e6f, -3e6f, 2}, {0, 9, 3}, 1.328f, 1.701f},
        {"at the root", {1, 2, 3}, {1, 5, 3}, 1, 1},
        {"closer than the lengths' difference", {1.1f, 2, 3}, {1, 5, 3}, 0.9f, 1.6f},
        {"pole on the root-target line", {3, 2, 3}, {5, 2, 3}, 1, 1.5f},
        {"pole at the root, target at the root", {1, 2, 3}, {1, 2, 3}, 1, 1},
    };
    for (const ik_case& c : cases) {
        SCOPED_TRACE(c.what);
        const vec3 r = load(root), t = load(c.target), j = joint_of(root, c.l1, c.target, c.l2, c.pole);
        ASSERT_TRUE(finite(j));
        EXPECT_NEAR(length(j - r), c.l1, 1e-4f * (1 + c.l1));
        // The far end of the limb: the target, or the nearest point the limb
        // reaches toward it.
        const float d = length(t - r), reach = 0.95f * (c.l1 + c.l2), fold = std::fabs(c.l1 - c.l2);
        if (d > 1e-6f) {
            const vec3 u = (t - r) * (1.0f / d);
            const vec3 end = r + u * std::max(std::min(d, reach), fold);
            EXPECT_NEAR(length(end - j), c.l2, 1e-3f);
            // Bent toward the pole, when the pole is off the line.
            const vec3 to_pole = load(c.pole) - r, side = to_pole - u * dot(to_pole, u);
            if (length(side) > 1e-3f && d >= fold) {
                EXPECT_GT(dot(j - r, side), 0);
            }
        }
    }
}

TEST(two_bone_ik, a_far_target_gives_the_limb_reaching_95_percent_toward_it) {
    const float root[3] = {0, 0, 0}, target[3] = {0, -10, 0}, pole[3] = {0, 0, -5};
    const vec3 j = joint_of(root, 1.328f, target, 1.701f, pole);
    const float reach = 0.95f * (1.328f + 1.701f);
    // The knee lies ahead (toward the pole) of the line to the reached point.
    EXPECT_NEAR(length(j - vec3{0, -reach, 0}), 1.701f, 1e-4f);
    EXPECT_LT(j.z, 0);
    EXPECT_NEAR(j.x, 0, 1e-6f);
}

void expect_orthonormal(const float* m) {
    const vec3 x = load(m), y = load(m + 3), z = load(m + 6);
    EXPECT_NEAR(length(x), 1, 1e-4f);
    EXPECT_NEAR(length(y), 1, 1e-4f);
    EXPECT_NEAR(length(z), 1, 1e-4f);
    EXPECT_NEAR(dot(x, y), 0, 1e-4f);
    EXPECT_NEAR(dot(y, z), 0, 1e-4f);
    // Right-handed: z = x cross y.
    EXPECT_NEAR(length(cross(x, y) - z), 0, 1e-4f);
}

// A model vertex v bound to bone k is drawn at R_k (v - centre_k) + joint_k.
vec3 skinned(const rider_bone_set& bones, const float* centres, int k, vec3 v) {
    const float* m = bones.matrices[k];
    const vec3 d = v - load(centres + 3 * k);
    return load(bones.joints[k]) + load(m) * d.x + load(m + 3) * d.y + load(m + 6) * d.z;
}

struct rider_pose_fixture : ::testing::Test {
    race_harness race{3, 4.0f, flat_height(0)};
    bike* b = nullptr;
    void SetUp() override {
        b = &race.add_bike("450", 16, 16);
        race.run(64);  // settled on its wheels
    }
};

TEST_F(rider_pose_fixture, the_hands_hold_the_grips_and_the_feet_stand_on_the_pegs) {
    const body_placement rider = get_body_placement(b->bodies[rider_body]);
    rider_bone_set bones;
    compute_rider_bones(*b, rider, bones);
    for (const float* m : bones.matrices) expect_orthonormal(m);
    const bike_info& info = b->info;
    const float* c = info.skeleton_rest;
    // The rest pose: arms straight out along x, legs straight down.
    const vec3 left_hand = load(c + 0) - vec3{info.forearm_length, 0, 0};
    const vec3 right_hand = load(c + 3) + vec3{info.forearm_length, 0, 0};
    const vec3 left_foot = load(c + 12) - vec3{0, info.shin_length, 0};
    const vec3 right_foot = load(c + 15) - vec3{0, info.shin_length, 0};
    const vec3 grip_l = body_point(b->bodies[fork_upper_body], to_vec3(info.grip_points[0]));
    const vec3 grip_r = body_point(b->bodies[fork_upper_body], to_vec3(info.grip_points[1]));
    EXPECT_LT(length(skinned(bones, c, 0, left_hand) - grip_l), 0.02f);
    EXPECT_LT(length(skinned(bones, c, 1, right_hand) - grip_r), 0.02f);
    vec3 foot_l, foot_r;
    compute_rider_foot_targets(*b, foot_l, nullptr, foot_r, nullptr);
    EXPECT_LT(length(skinned(bones, c, 4, left_foot) - foot_l), 0.02f);
    EXPECT_LT(length(skinned(bones, c, 5, right_foot) - foot_r), 0.02f);
    // Elbow and knee rest points land on the joints of both bones they join.
    EXPECT_LT(length(skinned(bones, c, 2, load(c + 0)) - load(bones.joints[0])), 1e-3f);
    EXPECT_LT(length(skinned(bones, c, 6, load(c + 12)) - load(bones.joints[4])), 1e-3f);
    // The pelvis sits at the mid-hip.
    const vec3 mid_hip = body_point(b->bodies[rider_body], {0, info.hip_points[0][1], info.hip_points[0][2]});
    EXPECT_LT(length(load(bones.joints[8]) - mid_hip), 1e-4f);
    // With no foot planted the shins keep their side axis across the hips.
    const vec3 hips = body_point(b->bodies[rider_body], to_vec3(info.hip_points[1])) -
                      body_point(b->bodies[rider_body], to_vec3(info.hip_points[0]));
    EXPECT_NEAR(dot(load(bones.matrices[4] + 6), hips), 0, 1e-4f);
    EXPECT_NEAR(dot(load(bones.matrices[5] + 6), hips), 0, 1e-4f);
}

TEST_F(rider_pose_fixture, the_right_elbow_drops_as_the_throttle_opens) {
    const body_placement rider = get_body_placement(b->bodies[rider_body]);
    rider_bone_set closed, open;
    b->throttle = 0;
    compute_arm_pose(*b, rider, closed);
    b->throttle = 1;
    compute_arm_pose(*b, rider, open);
    EXPECT_LT(open.joints[1][1], closed.joints[1][1]);
    EXPECT_EQ(open.joints[0][1], closed.joints[0][1]);
}

TEST_F(rider_pose_fixture, the_helmet_turns_toward_the_travel_and_stays_finite) {
    const body_placement rider = get_body_placement(b->bodies[rider_body]);
    const dBodyID body = b->bodies[rider_body];
    struct velocity_case {
        float v[3];
    };
    const velocity_case cases[] = {{{0, 0, 0}}, {{0, 0, -60}}, {{0, 0, 40}}, {{30, 0, -10}}, {{-30, 0, -10}},
                                   {{0, 90, 0}}, {{1e5f, -1e5f, 3e4f}}};
    float last_x = 0;
    for (const velocity_case& c : cases) {
        dBodySetLinearVel(body, c.v[0], c.v[1], c.v[2]);
        float neck[3], m[9];
        compute_head_pose(*b, rider, neck, m);
        const float columns[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
        expect_orthonormal(columns);
        for (float f : m) ASSERT_TRUE(std::isfinite(f));
        // The face looks along the head's -z.
        if (c.v[0] == 30) last_x = -m[2];
        if (c.v[0] == -30) {
            EXPECT_LT(-m[2], 0);
        }
    }
    EXPECT_GT(last_x, 0);
}

TEST_F(rider_pose_fixture, the_rider_leans_back_as_the_shoulders_close_in_on_the_bar) {
    const bike_info& info = b->info;
    const dBodyID rider = b->bodies[rider_body], fork = b->bodies[fork_upper_body];
    // Moves the fork so the bar's mid-point lies the distance ahead of the
    // shoulders' mid-point.
    auto bar_at = [&](float distance) {
        const vec3 shoulders = body_point(rider, {0, info.shoulder_points[0][1], info.shoulder_points[0][2]});
        const vec3 grips = body_point(fork, {0, info.grip_points[0][1], info.grip_points[0][2]});
        const vec3 wanted = shoulders + vec3{0, 0, -distance};
        const dReal* p = dBodyGetPosition(fork);
        dBodySetPosition(fork, p[0] + wanted.x - grips.x, p[1] + wanted.y - grips.y, p[2] + wanted.z - grips.z);
    };
    bar_at(2.0f);
    EXPECT_EQ(lean_back_factor(*b), 0);
    const body_placement upright = get_body_placement(rider), kept = reach_lean_back(*b);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(kept.rotation[i], upright.rotation[i]);

    bar_at(0.75f);
    EXPECT_NEAR(lean_back_factor(*b), 0.5f, 1e-4f);
    const body_placement leaned = reach_lean_back(*b);
    const float columns[9] = {leaned.rotation[0], leaned.rotation[3], leaned.rotation[6],
                              leaned.rotation[1], leaned.rotation[4], leaned.rotation[7],
                              leaned.rotation[2], leaned.rotation[5], leaned.rotation[8]};
    expect_orthonormal(columns);
    const vec3 up_before{upright.rotation[1], upright.rotation[4], upright.rotation[7]};
    const vec3 up_after{leaned.rotation[1], leaned.rotation[4], leaned.rotation[7]};
    EXPECT_NEAR(std::acos(std::min(1.0f, dot(up_before, up_after))), std::atan(0.375f * 0.5f), 1e-3f);
    // The tilt is backward (toward +z of the body), about the left hip.
    const vec3 back{upright.rotation[2], upright.rotation[5], upright.rotation[8]};
    EXPECT_GT(dot(up_after - up_before, back), 0);
    auto hip_of = [&](const body_placement& p) {
        const float* h = info.hip_points[0];
        return load(p.position) + vec3{p.rotation[0], p.rotation[3], p.rotation[6]} * h[0] +
               vec3{p.rotation[1], p.rotation[4], p.rotation[7]} * h[1] + vec3{p.rotation[2], p.rotation[5], p.rotation[8]} * h[2];
    };
    EXPECT_LT(length(hip_of(leaned) - hip_of(upright)), 1e-4f);
    // The physics body is not moved.
    const body_placement after = get_body_placement(rider);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(after.rotation[i], upright.rotation[i]);
}

}  // namespace
