// Projection and camera matrices.
#include "present/projection.h"

#include "present/menu_widgets.h"
#include "track/lighting.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

// Sets the OpenGL perspective, builds camera rotations from angles, a quaternion or a target
// point, and tests spheres against the view. The two half extents are shared state: set_projection
// writes them and is_sphere_in_view reads them, so the test holds for the last projection set. The
// matrix makers use no shared state and write one common layout, which the sphere test expects.
float view_half_width = 1.0f;
// The starting pair fits 90 degrees at 4:3: tan 45 is 1, and 1 * 3 / 4 is 0.75.
float view_half_height = 0.75f;

void compute_view_half_extents(float width, float height, float field_of_view, float& half_width,
                               float& half_height) {
    const float t = std::tan(field_of_view * std::numbers::pi_v<float> / 360.0f);
    // At 90 degrees, 1920 x 1080 keeps height 0.75 and widens to 1.333, while 1280 x 1024 keeps
    // width 1 and grows to height 0.8.
    if (width / height > 4.0f / 3.0f) {
        half_height = t * 0.75f;
        half_width = half_height * width / height;
    } else {
        half_width = t;
        half_height = t * height / width;
    }
}

void set_projection(float width, float height, float field_of_view) {
    glViewport(0, 0, int(width), int(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    compute_view_half_extents(width, height, field_of_view, view_half_width, view_half_height);
    const double n = lighting.near_plane;
    // glFrustum wants the extents at the near plane, so those for distance 1 are scaled by n.
    glFrustum(-view_half_width * n, view_half_width * n, -view_half_height * n, view_half_height * n, n,
              lighting.far_plane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Pitch comes before yaw in the parameters, the reverse of the name.
void set_matrix_from_yaw_pitch(float m[9], float pitch, float yaw) {
    const float ca = std::cos(yaw), sa = std::sin(yaw), cb = std::cos(pitch), sb = std::sin(pitch);
    m[0] = -ca, m[1] = -sa * sb, m[2] = -sa * cb;
    m[3] = 0, m[4] = cb, m[5] = -sb;
    m[6] = sa, m[7] = -ca * sb, m[8] = -ca * cb;
}

void set_matrix_from_quaternion(float m[9], float w, float x, float y, float z) {
    m[0] = 1 - 2 * y * y - 2 * z * z, m[1] = 2 * x * y - 2 * w * z, m[2] = 2 * x * z + 2 * w * y;
    m[3] = 2 * x * y + 2 * w * z, m[4] = 1 - 2 * x * x - 2 * z * z, m[5] = 2 * y * z - 2 * w * x;
    m[6] = 2 * x * z - 2 * w * y, m[7] = 2 * y * z + 2 * w * x, m[8] = 1 - 2 * x * x - 2 * y * y;
}

void set_matrix_look_at(float m[9], const float eye[3], const float target[3]) {
    const float b[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    const float flat = b[0] * b[0] + b[2] * b[2];
    const float r = std::sqrt(flat);
    // Square to b and leaning toward +y: b = (0, 3, 4) gives (0, 16, -12), of length 20, so the up
    // axis is (0, 0.8, -0.6).
    const float up[3] = {-b[0] * b[1], flat, -b[1] * b[2]};
    const float u = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    const float l = std::sqrt(flat + b[1] * b[1]);
    const float columns[3][3] = {{b[2] / r, 0, -b[0] / r}, {up[0] / u, up[1] / u, up[2] / u}, {b[0] / l, b[1] / l, b[2] / l}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) m[row * 3 + column] = columns[column][row];
}

int is_sphere_in_view(const float centre[3], float radius, const float eye[3], const float m[9]) {
    const float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    // Dotting with the matrix columns applies the inverse rotation, from world to camera.
    const float x = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
    const float y = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
    const float ahead = -(d[0] * m[2] + d[1] * m[5] + d[2] * m[8]);
    if (ahead < -radius) return 0;
    // A side plane's distance: (|x| - half extent x ahead) over the length
    // of its normal, sqrt(1 + half extent^2).
    if (std::fabs(x) - view_half_width * ahead > radius * std::sqrt(1 + view_half_width * view_half_width)) return 0;
    // With half height 0.75 the normal's length is 1.25, so a sphere of radius 2 that is 4 ahead
    // is dropped once |y| passes 3 + 2.5.
    if (std::fabs(y) - view_half_height * ahead > radius * std::sqrt(1 + view_half_height * view_half_height)) return 0;
    return 1;
}

// The overlays' frame and quad are the menu widgets' own.
void begin_overlay_lines(int lines) { begin_menu_lines(lines); }

void end_overlay_lines() { end_menu(); }

void draw_overlay_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
    draw_quad_rgba(r, g, b, a, x0, y0, x1, y1);
}
