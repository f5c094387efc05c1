// The half extents of the projection and the three camera matrices against
// hand-computed cases.
#include "present/projection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct extents_case {
    float width, height, fov, half_width, half_height;
};

TEST(Projection, HalfExtentsKeepTheFourByThreeFrame) {
    const extents_case cases[] = {
        {640, 480, 90, 1.0f, 0.75f},           // exactly 4:3
        {1280, 720, 90, 4.0f / 3.0f, 0.75f},   // wider: the height of the 4:3 frame, more at the sides
        {480, 640, 90, 1.0f, 4.0f / 3.0f},     // portrait: the horizontal angle
        {800, 600, 60, 0.57735027f, 0.4330127f},
    };
    for (const extents_case& c : cases) {
        float w = 0, h = 0;
        compute_view_half_extents(c.width, c.height, c.fov, w, h);
        EXPECT_NEAR(w, c.half_width, 1e-5) << c.width << "x" << c.height;
        EXPECT_NEAR(h, c.half_height, 1e-5) << c.width << "x" << c.height;
    }
}

void expect_matrix(const float* m, const float (&want)[9], const char* what) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], want[i], 1e-6) << what << " element " << i;
}

// A camera at the origin looking along +z (yaw 0, pitch 0) with half
// extents 1 and 0.75: spheres ahead, behind, beside and just reaching in.
TEST(Projection, SphereInViewReachesInsideTheSidePlanes) {
    view_half_width = 1.0f;
    view_half_height = 0.75f;
    float m[9];
    set_matrix_from_yaw_pitch(m, 0, 0);
    const float eye[3] = {0, 0, 0};
    struct sphere_case {
        float x, y, z, radius;
        int in_view;
        const char* what;
    };
    const sphere_case cases[] = {
        {0, 0, 10, 1, 1, "straight ahead"},
        {0, 0, -10, 1, 0, "behind"},
        {0, 0, -0.5f, 1, 1, "behind but round the eye"},
        {20, 0, 10, 1, 0, "far to the side"},
        // The side plane |x| = z: (11.4, 10) is 1.4 / sqrt(2) = 0.99 from it;
        // the top one y = 0.75 z: (8.7, 10) is 1.2 / 1.25 = 0.96 from it.
        {11.4f, 0, 10, 1, 1, "just reaching in at the side"},
        {11.5f, 0, 10, 1, 0, "just outside at the side"},
        {0, 8.7f, 10, 1, 1, "just reaching in at the top"},
        {0, -9.0f, 10, 1, 0, "just outside at the bottom"},
    };
    for (const sphere_case& c : cases) {
        // The eye looks along +z with its right axis along -x; the side
        // planes mirror each other.
        const float centre[3] = {c.x, c.y, c.z}, mirrored[3] = {-c.x, c.y, c.z};
        EXPECT_EQ(is_sphere_in_view(centre, c.radius, eye, m), c.in_view) << c.what;
        EXPECT_EQ(is_sphere_in_view(mirrored, c.radius, eye, m), c.in_view) << c.what << " (mirrored)";
    }
    // Moving the eye moves the view with it.
    const float moved_eye[3] = {100, 0, 0}, ahead_of_it[3] = {100, 0, 10}, centre[3] = {0, 0, 10};
    EXPECT_EQ(is_sphere_in_view(ahead_of_it, 1, moved_eye, m), 1);
    EXPECT_EQ(is_sphere_in_view(centre, 1, moved_eye, m), 0);
}

TEST(CameraMatrix, YawAndPitchZeroLookAlongPlusZ) {
    float m[9];
    set_matrix_from_yaw_pitch(m, 0, 0);
    expect_matrix(m, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, "yaw 0 pitch 0");
    // A quarter turn of yaw looks along +x; the backward axis is -x.
    set_matrix_from_yaw_pitch(m, 0, float(M_PI / 2));
    EXPECT_NEAR(-m[2], 1, 1e-6);
    EXPECT_NEAR(-m[8], 0, 1e-6);
    // A positive pitch looks up.
    set_matrix_from_yaw_pitch(m, 0.5f, 0);
    EXPECT_NEAR(-m[5], std::sin(0.5f), 1e-6);
}

TEST(CameraMatrix, QuaternionOfAYawAboutYIsTheRotation) {
    const float a = 0.7f;
    float m[9];
    set_matrix_from_quaternion(m, std::cos(a / 2), 0, std::sin(a / 2), 0);
    expect_matrix(m, {std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)}, "Ry");
    // Not normalised: a doubled quaternion gives another matrix.
    set_matrix_from_quaternion(m, 2, 0, 0, 0);
    EXPECT_EQ(m[0], 1);
    set_matrix_from_quaternion(m, 0, 2, 0, 0);
    EXPECT_EQ(m[4], -7);
}

TEST(CameraMatrix, LookAtKeepsTheRightAxisLevel) {
    const float eye[3] = {0, 5, 10}, target[3] = {0, 0, 0};
    float m[9];
    set_matrix_look_at(m, eye, target);
    const float s = 1 / std::sqrt(125.0f);
    // right (1, 0, 0); up (0, 10, -5)/sqrt(125); backward (0, 5, 10)/sqrt(125)
    expect_matrix(m, {1, 0, 0, 0, 10 * s, 5 * s, 0, -5 * s, 10 * s}, "look at");
    const float eye2[3] = {3, 1, -4}, target2[3] = {1, 2, 3};
    set_matrix_look_at(m, eye2, target2);
    for (int c = 0; c < 3; ++c) {
        float length = 0;
        for (int r = 0; r < 3; ++r) length += m[r * 3 + c] * m[r * 3 + c];
        EXPECT_NEAR(length, 1, 1e-5) << "column " << c;
    }
    EXPECT_EQ(m[3], 0) << "the right axis is horizontal";
    const float to_target[3] = {-2, 1, 7};
    const float n = std::sqrt(54.0f);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(-m[r * 3 + 2], to_target[r] / n, 1e-5) << "looks at the target";
}

}  // namespace
