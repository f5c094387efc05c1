// Rider and bike drawing on the test driver over the generated data: a bike
// with its rider seen from the side, checked for what each draw mode must
// and must not show (rider, helmet, swingarm and rear wheel), the
// reflection pass only with reflections on, the texture units left alone
// without shader programs, the physics bodies untouched by the lean-back,
// and the racing-line tiles of the debug level.
#include "present/rider_drawing.h"

#include "core/gl_extensions.h"
#include "core/globals.h"
#include "core/image.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shaders.h"
#include "core/shaders/sources.h"
#include "core/textures.h"
#include "game/globals.h"
#include "present/rider_pose.h"
#include "sim/bike.h"
#include "sim/vector_ops.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "track/terrain.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Draws a bike with its rider into a small window and judges the picture by its pixels and
// triangle counts. Each fixture test gets a new world, bike and GL window; draw renders one frame
// from a camera and reads it back, project finds the pixel where a world point should appear, and
// covered_near counts what is drawn around it. Drawing options and triangle counts are globals, so
// a test sets them before a draw and reads the counts before the next one. The shader tests
// compare two pictures of one scene instead. The scratch folders here take the generated data the
// bike is made from.
const scratch_search_folders folders = use_scratch_search_folders("rider-drawing-gl");

constexpr int width = 320, height = 240;
// The half angle is vertical and in radians. Both project and the frustum in draw use it, so a
// change here keeps predicted and drawn positions together.
constexpr float near_plane = 1, far_plane = 200, half_fov = 0.35f;
// Both the clear colour and the test for an empty pixel, so a surface drawn in nearly this colour
// would count as not drawn.
const unsigned char sky[3] = {40, 80, 160};

struct camera {
    float eye[3];
    float m[16];  // column-major view matrix
};

// Builds the axes from the forward direction f: r points right, u up, and the view matrix holds r,
// u and -f as rows. The eye must differ from the target, and the view must not be straight up or
// down, where the cross product with the y axis is zero and its length divides by zero.
camera look_at(vec3 eye, vec3 target) {
    const vec3 f = (target - eye) * (1.0f / length(target - eye));
    vec3 r = cross(f, {0, 1, 0});
    r = r * (1.0f / length(r));
    const vec3 u = cross(r, f);
    camera c{{eye.x, eye.y, eye.z}, {r.x, u.x, -f.x, 0, r.y, u.y, -f.y, 0, r.z, u.z, -f.z, 0, -dot(r, eye), -dot(u, eye), dot(f, eye), 1}};
    return c;
}

// The window pixel (x right, y up from the bottom) of a world point.
std::pair<int, int> project(const camera& c, vec3 p) {
    // The camera looks along its -z axis, so a visible point has a negative z and -z is its depth.
    // The point must lie in front of the eye. The camera's target has x and y zero, which gives
    // the middle pixel, (160, 120).
    const float* m = c.m;
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    const float t = std::tan(half_fov), aspect = float(width) / height;
    const float nx = x / (-z * t * aspect), ny = y / (-z * t);
    return {int((nx * 0.5f + 0.5f) * width), int((ny * 0.5f + 0.5f) * height)};
}

// Rows run from the bottom up, as glReadPixels delivers them, which matches the upward y of
// project.
struct frame_pixels {
    std::vector<unsigned char> rgb = std::vector<unsigned char>(size_t(width) * height * 3);
    // Pixels within r of (x, y) that are not the sky.
    int covered_near(std::pair<int, int> at, int r = 2) const {
        // The square has sides of 2r + 1 pixels, so the default r of 2 looks at 25 pixels, and a
        // test asking for more than 15 wants well over half of them drawn.
        int n = 0;
        for (int y = at.second - r; y <= at.second + r; ++y)
            for (int x = at.first - r; x <= at.first + r; ++x) {
                // Pixels outside the window are passed over, so a point projected off the picture
                // counts 0. A check for 0 therefore means something only if the point is in view.
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
                // The three channel differences are summed, and a total up to 12 still passes as
                // sky, which leaves room for rounding of the clear colour.
                if (std::abs(p[0] - sky[0]) + std::abs(p[1] - sky[1]) + std::abs(p[2] - sky[2]) > 12) ++n;
            }
        return n;
    }
    // A radius of the full width reaches past all four edges from the middle, so the whole window
    // is counted.
    int covered() const { return covered_near({width / 2, height / 2}, width); }
};

struct drawing_fixture : ::testing::Test {
    // The data must be written before create_bike loads from it, and ODE must be started before
    // the first world is created.
    static void SetUpTestSuite() {
        ASSERT_TRUE(write_default_data(folders.data));
        dInitODE2(0);
    }
    static void TearDownTestSuite() { dCloseODE(); }

    kevo_window* window = nullptr;
    bike* b = nullptr;

    void SetUp() override {
        window = open_test_gl_window(width, height);
        ASSERT_NE(window, nullptr);
        shaders_active = 0;
        reflections_enabled = 0;
        debug_level = 0;
        environment_map_flag = 1;
        // The tests never step this world, so gravity moves nothing and the bodies stay in their
        // starting pose unless a test places them elsewhere.
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
        b = create_bike("450", 0, "12", nullptr, nullptr, nullptr, nullptr);
        // Without these models the checks that something is not shown would pass for the wrong
        // reason, so the test stops here.
        ASSERT_NE(b->parts.frame_model, nullptr);
        ASSERT_NE(b->parts.body_model, nullptr);
        ASSERT_NE(b->parts.head_model, nullptr);
    }
    // The bike goes before the world, since dWorldDestroy also frees the bodies still in it.
    // Textures and models are purged while the window and its GL context still exist.
    void TearDown() override {
        destroy_bike(b);
        dJointGroupDestroy(contact_group);
        dWorldDestroy(ode_world);
        contact_group = nullptr;
        ode_world = nullptr;
        purge_textures(1);
        purge_models(1);
        close_test_gl_window(window);
    }

    // The bike from its right side, a little above.
    camera side_view() const { return look_at({14, 4.5f, 3.2f}, {0, 2.6f, 3.6f}); }

    // Renders one frame and returns its pixels. The triangle and vertex counts restart from zero
    // here, so afterwards they describe this frame alone. A shot name has an effect only when
    // BV_KEEP_SHOTS names a folder; the picture is then also written there as a PNG.
    frame_pixels draw(int mode, const camera& c, const char* shot = nullptr) {
        glViewport(0, 0, width, height);
        glClearColor(sky[0] / 255.0f, sky[1] / 255.0f, sky[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // glFrustum wants the edges of the view at the near plane, hence the tangent times the
        // near distance. The sides are wider by width / height, the same aspect that project
        // divides by.
        const float t = std::tan(half_fov) * near_plane;
        glFrustum(-t * width / height, t * width / height, -t, t, near_plane, far_plane);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(c.m);
        const GLfloat light[4] = {0.4f, 0.8f, 0.45f, 0}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, ambient[4] = {0.45f, 0.45f, 0.45f, 1};
        // GL transforms a light position by the modelview matrix current at this call, so it must
        // follow glLoadMatrixf for the light to stay fixed in the world. The last component, 0,
        // makes it a direction.
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        // The global eye position is kept equal to the eye passed to draw_rider_and_bike, so code
        // reading either sees the same camera.
        for (int i = 0; i < 3; ++i) eye_position[i] = c.eye[i];
        drawn_triangle_count = drawn_vertex_count = 0;
        draw_rider_and_bike(*b, mode, c.eye);
        glFinish();
        frame_pixels f;
        // With alignment 1 a row takes exactly width * 3 bytes, as the buffer size and the index
        // in covered_near assume for any width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
        if (const char* folder = std::getenv("BV_KEEP_SHOTS"); folder && shot)
            write_png_rgb((std::string(folder) + "/" + shot + ".png").c_str(), f.rgb.data(), width, height);
        return f;
    }

    vec3 world(int body, vec3 local) const { return body_point(b->bodies[body], local); }
    // Takes the neck position and head matrix for the current lean-back and goes 0.62 up and 0.02
    // along z in the head's own axes. The matrix is stored by rows, so its columns, such as m[1],
    // m[4], m[7] for up, are those axes in the world.
    vec3 helmet_crown() const {
        float neck[3], m[9];
        compute_head_pose(*b, reach_lean_back(*b), neck, m);
        const vec3 crown_local{0, 0.62f, 0.02f};
        return vec3{neck[0], neck[1], neck[2]} + vec3{m[0], m[3], m[6]} * crown_local.x +
               vec3{m[1], m[4], m[7]} * crown_local.y + vec3{m[2], m[5], m[8]} * crown_local.z;
    }
};

TEST_F(drawing_fixture, the_third_person_view_shows_bike_rider_and_helmet_where_their_bodies_are) {
    const camera c = side_view();
    const frame_pixels f = draw(draw_third_person, c, "third-person");
    // A twelfth of the 320 by 240 window is 6400 pixels, which rules out a picture with only a few
    // parts in it.
    EXPECT_GT(f.covered(), width * height / 12);
    EXPECT_GT(f.covered_near(project(c, world(frame_body, {0, 0, 0}))), 15);
    EXPECT_GT(f.covered_near(project(c, world(rear_wheel_body, {0.3f, 0, 0}))), 15);
    EXPECT_GT(f.covered_near(project(c, world(front_wheel_body, {0.3f, 0, 0}))), 15);
    EXPECT_GT(f.covered_near(project(c, world(rider_body, {0, 0, 0}))), 15);
    EXPECT_GT(f.covered_near(project(c, helmet_crown())), 10);
    // Nothing far above the rider's head or behind the rear wheel.
    EXPECT_EQ(f.covered_near(project(c, helmet_crown() + vec3{0, 1.5f, 0})), 0);
    EXPECT_EQ(f.covered_near(project(c, world(rear_wheel_body, {0, 0, 2.5f}))), 0);
}

TEST_F(drawing_fixture, first_person_modes_leave_out_what_the_camera_rides_in) {
    const camera c = side_view();
    // The three modes are drawn from one outside camera, so a difference between the pictures
    // comes from the mode. Each triangle count is copied at once because the next draw resets it.
    const frame_pixels all = draw(draw_third_person, c);
    const int all_triangles = drawn_triangle_count;
    const frame_pixels hidden = draw(draw_first_person_hidden, c, "first-person-hidden");
    const int hidden_triangles = drawn_triangle_count;
    const frame_pixels shown = draw(draw_first_person_shown, c, "first-person-shown");
    const auto rear_hub = project(c, world(rear_wheel_body, {0.3f, 0, 0}));
    const auto torso = project(c, world(rider_body, {0, 0, 0}));
    const auto crown = project(c, helmet_crown());
    const auto frame = project(c, world(frame_body, {0, 0, 0}));
    rider_bone_set bones;
    compute_rider_bones(*b, reach_lean_back(*b), bones);
    const auto right_knee = project(c, {bones.joints[5][0], bones.joints[5][1], bones.joints[5][2]});
    // Mode 1: the frame and front of the bike, no rider, swingarm or rear wheel.
    EXPECT_GT(hidden.covered_near(frame), 15);
    EXPECT_EQ(hidden.covered_near(rear_hub), 0);
    EXPECT_EQ(hidden.covered_near(torso), 0);
    EXPECT_EQ(hidden.covered_near(crown), 0);
    EXPECT_LT(hidden_triangles, all_triangles);
    // Mode 2: the rider's limbs (the first-person body has no torso), still
    // no helmet.
    EXPECT_GT(shown.covered_near(right_knee), 15);
    EXPECT_EQ(shown.covered_near(torso), 0);
    EXPECT_EQ(shown.covered_near(crown), 0);
    EXPECT_EQ(shown.covered_near(rear_hub), 0);
    // The control for the zeros above: in third person the same spot does show the helmet, so the
    // crown point is in view.
    EXPECT_GT(all.covered_near(crown), 10);

    // A crashed rider gets his whole bike in both modes; the helmet stays hidden.
    b->off_bike_ticks = 100;
    const frame_pixels crashed = draw(draw_first_person_hidden, c);
    EXPECT_GT(crashed.covered_near(rear_hub), 15);
    EXPECT_EQ(crashed.covered_near(crown), 0);
    b->off_bike_ticks = 0;
}

TEST_F(drawing_fixture, the_reflection_pass_draws_only_with_reflections_on) {
    const camera c = side_view();
    draw(draw_third_person, c);
    // Reflections are judged by the triangle count, since an extra pass over the same surfaces
    // adds triangles even where the picture changes little.
    const int lit_only = drawn_triangle_count;
    reflections_enabled = 1;
    draw(draw_third_person, c, "reflections");
    EXPECT_GT(drawn_triangle_count, lit_only);
    reflections_enabled = 0;
}

TEST_F(drawing_fixture, without_shader_programs_the_second_and_third_units_are_left_alone) {
    // If the query is not supported it leaves the variable alone, so the starting value of 1 leads
    // to the skip.
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (units < 3) GTEST_SKIP() << "fewer than three texture units";
    // Textures 0 on the units, as a marker: any bind there would show.
    PFNGLACTIVETEXTUREARBPROC active = gl_ext_functions.glActiveTextureARB;
    ASSERT_NE(active, nullptr);
    GLuint marker = 0;
    // The marker is a new, nonzero name, so a unit set back to texture 0 is noticed as well as one
    // given another texture.
    glGenTextures(1, &marker);
    for (int unit : {1, 2}) {
        active(GL_TEXTURE0_ARB + unit);
        glBindTexture(GL_TEXTURE_2D, marker);
    }
    // Texture calls act on the active unit, so unit 0 is made active again before drawing;
    // otherwise ordinary binds would land on unit 2 and replace the marker.
    active(GL_TEXTURE0_ARB);
    reflections_enabled = 1;
    draw(draw_third_person, side_view());
    for (int unit : {1, 2}) {
        active(GL_TEXTURE0_ARB + unit);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), marker) << "unit " << unit;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit;
    }
    active(GL_TEXTURE0_ARB);
    glDeleteTextures(1, &marker);
    reflections_enabled = 0;
}

TEST_F(drawing_fixture, a_lean_back_while_drawing_leaves_the_physics_bodies_as_they_were) {
    // Bring the bar within 0.6 ft of the shoulders.
    const dBodyID rider = b->bodies[rider_body];
    // ODE returns a pointer into the body itself. The new coordinates are worked out from it
    // before the call changes them.
    const dReal* p = dBodyGetPosition(rider);
    dBodySetPosition(rider, p[0], p[1] - 0.3, p[2] - 1.2);
    // If the moved rider did not lean back, the draw would have nothing to disturb and the
    // comparison would prove nothing.
    ASSERT_GT(lean_back_factor(*b), 0);
    // The values must be copied, as the getters return pointers to live data and a later
    // comparison would be of the body with itself. ODE stores a rotation as three rows of four,
    // hence 12.
    dReal position[3], rotation[12], quaternion[4];
    std::memcpy(position, dBodyGetPosition(rider), sizeof position);
    std::memcpy(rotation, dBodyGetRotation(rider), sizeof rotation);
    std::memcpy(quaternion, dBodyGetQuaternion(rider), sizeof quaternion);
    draw(draw_third_person, side_view(), "lean-back");
    EXPECT_EQ(std::memcmp(position, dBodyGetPosition(rider), sizeof position), 0);
    EXPECT_EQ(std::memcmp(rotation, dBodyGetRotation(rider), sizeof rotation), 0);
    EXPECT_EQ(std::memcmp(quaternion, dBodyGetQuaternion(rider), sizeof quaternion), 0);
}

TEST_F(drawing_fixture, the_debug_level_draws_a_tile_for_every_point_of_the_followed_line) {
    // The points run 4 apart along z, from 3.6 to -12.4, and 6 to the side of the bike, so the
    // bike does not cover them when seen from above.
    for (int i = 0; i < 5; ++i) {
        racing_line_point point{{-6.0f, 0.5f, 3.6f - 4.0f * float(i)}};
        ASSERT_TRUE(b->followed_line.append(point));
    }
    b->autopilot_point = 2;
    // The eye is 30 above the middle point, at z -4.4. The 0.01 offset keeps the view from being
    // exactly vertical, which look_at cannot handle.
    const camera above = look_at({-6, 30, -4.4f + 0.01f}, {-6, 0, -4.4f});
    const frame_pixels without = draw(draw_third_person, above);
    debug_level = 2;
    const frame_pixels with = draw(draw_third_person, above, "line-tiles");
    debug_level = 0;
    for (int i = 0; i < 5; ++i) {
        const auto at = project(above, {-6.0f, 0.5f, 3.6f - 4.0f * float(i)});
        EXPECT_EQ(without.covered_near(at), 0) << i;
        EXPECT_GT(with.covered_near(at), 15) << i;
        // The current point is white, the others grey.
        const unsigned char* px = &with.rgb[(size_t(at.second) * width + at.first) * 3];
        if (i == 2)
            EXPECT_GT(px[0], 240);
        else
            EXPECT_NEAR(px[0], 128, 3);
    }
}

TEST_F(drawing_fixture, far_away_the_bike_and_rider_are_drawn_from_their_detail_levels) {
    // The full models, as close up.
    model_lod_scale = 0.000001f;
    // The tiny scale makes this draw use the full models, and its count is the measure for the
    // levels below. The scale returns to 1 before the distant draws, as SetUp does not reset it.
    draw(draw_third_person, side_view());
    model_lod_scale = 1;
    const int near = drawn_triangle_count;
    // 150 and 300 ft away, in the same direction.
    const camera far = look_at({150, 4.5f, 3.2f}, {0, 2.6f, 3.6f});
    const frame_pixels f = draw(draw_third_person, far);
    // At 150 ft fewer than a quarter of the full triangles may be drawn, at 300 ft fewer than a
    // sixth: for a full count of 12000, under 3000 and under 2000.
    EXPECT_LT(drawn_triangle_count * 4, near);
    // The bar is lower than close up because the bike is small here: at 150 ft a foot spans about
    // 2 pixels, against about 23 from the side view.
    EXPECT_GT(f.covered_near(project(far, world(frame_body, {0, 0, 0}))), 3);
    draw(draw_third_person, look_at({300, 4.5f, 3.2f}, {0, 2.6f, 3.6f}));
    EXPECT_LT(drawn_triangle_count * 6, near);
    // Each level seen close up, for the eye.
    const char* shots[] = {"level-8ft", "level-16ft", "level-32ft", "level-64ft", "level-128ft"};
    // The side camera is about 14 ft from the bike. With the biases added that makes about 14, 24,
    // 39, 69 and 134, each just past the distance in the shot's name and short of the next one.
    const float biases[] = {0, 10, 25, 55, 120};
    // Starting from the full count makes the first level prove itself too; after that each level
    // must have fewer triangles than the one before.
    int last = near;
    for (int i = 0; i < 5; ++i) {
        model_lod_bias = biases[i];
        const frame_pixels level = draw(draw_third_person, side_view(), shots[i]);
        EXPECT_LT(drawn_triangle_count, last) << shots[i];
        last = drawn_triangle_count;
        EXPECT_GT(level.covered_near(project(side_view(), world(rear_wheel_body, {0.3f, 0, 0}))), 10) << shots[i];
    }
    // SetUp does not reset the bias either, so it must go back to 0 here or later tests would draw
    // coarser models.
    model_lod_bias = 0;
}

// Two drawings of one scene by programs that should agree: at most a few
// channel values differ by more than rounding.
void expect_same_picture(const frame_pixels& a, const frame_pixels& b) {
    // Counts single channels, not pixels: a frame has 320 * 240 * 3 = 230400 of them, and at most
    // 8 may differ by more than 2. The largest difference is kept only for the failure message.
    int differing = 0, largest = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int d = std::abs(a.rgb[i] - b.rgb[i]);
        largest = std::max(largest, d);
        differing += d > 2;
    }
    EXPECT_LE(differing, 8) << "largest difference " << largest;
}

// The shader programs draw a bike's rigid parts through their variants
// without skinning; the picture must be the one the full programs give,
// near (with reflections) and at a detail level.
TEST_F(drawing_fixture, the_rigid_program_variants_draw_the_bike_as_the_skinning_programs_do) {
    if (!has_fragment_shader || !has_vertex_shader || texture_units <= 3) GTEST_SKIP() << "no shader programs";
    ASSERT_EQ(init_shader_programs(), 1);
    shaders_active = 1;
    reflections_enabled = 1;
    // Keeps the handles of the rigid variants, so the table entries can be set to 0 and put back
    // without building the programs again.
    GLhandleARB variants[shader_program_count];
    int with_variant = 0;
    for (int id = 0; id < shader_program_count; ++id) {
        variants[id] = shader_programs[id].rigid_program;
        with_variant += variants[id] != 0;
    }
    EXPECT_EQ(with_variant, 5);
    use_shader_program(lit_program);
    // With no bones the lit program should switch to its rigid variant. Asking GL for the program
    // in use confirms it; otherwise both pictures below could come from the same programs.
    set_shader_bones(0, nullptr, nullptr, nullptr);
    GLint in_use = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(GLhandleARB(in_use), variants[lit_program]);
    const camera views[] = {side_view(), look_at({40, 6, 3.2f}, {0, 2.6f, 3.6f})};
    for (const camera& c : views) {
        const frame_pixels rigid = draw(draw_third_person, c, "rigid-variants");
        const int rigid_triangles = drawn_triangle_count;
        // With its variant handle at 0 a program has only the full skinning form to draw with,
        // which gives the reference picture.
        for (shader_program& p : shader_programs) p.rigid_program = 0;
        const frame_pixels full = draw(draw_third_person, c, "skinning-programs");
        // The handles return before the next view, which needs the variants again, and before
        // delete_shader_programs at the end.
        for (int id = 0; id < shader_program_count; ++id) shader_programs[id].rigid_program = variants[id];
        // Equal counts show that both draws used the same models, so the pictures differ by
        // program alone.
        EXPECT_EQ(drawn_triangle_count, rigid_triangles);
        EXPECT_GT(rigid.covered(), 200);
        expect_same_picture(rigid, full);
    }
    use_shader_program(fixed_function_program);
    delete_shader_programs();
    shaders_active = 0;
    reflections_enabled = 0;
}

// The lit programs take the light and material terms in the fragment
// program, since they hold over a draw; the bike must look as it did when
// the vertex program passed them on for the renderer to interpolate. That
// older form is rebuilt here from the programs' own sources.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Replaces the first match only. A text without the searched part gives an empty string, which
    // the caller asserts against, so a reworded shader source fails the test instead of slipping
    // through unchanged.
    const size_t at = text.find(from);
    if (at == std::string::npos) return {};
    return text.replace(at, from.size(), to);
}

TEST_F(drawing_fixture, the_lit_programs_draw_the_bike_as_with_per_vertex_lighting_terms) {
    if (!has_fragment_shader || !has_vertex_shader || texture_units <= 3) GTEST_SKIP() << "no shader programs";
    ASSERT_EQ(init_shader_programs(), 1);
    shaders_active = 1;
    reflections_enabled = 1;
    const char* terms = "varying vec3 light;\nvarying vec4 diffuse;\nvarying vec4 ambient;\n";
    constexpr shader_program_id lit_ids[] = {lit_program, norm_lit_program, norm_spec_lit_program};
    // Three sets of the lit programs: saved holds the table entries to put back at the end,
    // current the same without rigid variants, and per_vertex the older form built below.
    shader_program saved[3], current[3], per_vertex[3];
    for (int k = 0; k < 3; ++k) {
        const shader_source& source = shader_sources[lit_ids[k]];
        // Declares the three terms as varyings and computes them in the vertex program, straight
        // after the texture coordinates.
        const std::string vertex = replaced(
            std::string(terms) + source.vertex, "    pass_texture_coords();\n",
            "    pass_texture_coords();\n"
            "    light = normalize(gl_LightSource[0].position.xyz);\n"
            "    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"
            "    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient +"
            " gl_LightModel.ambient * gl_FrontMaterial.ambient;\n"
            "    ambient.a = min(ambient.a, 1.0);\n");
        // The local terms have to go from the fragment program: they would hide the varyings of
        // the same names, and both pictures would then use the same calculation.
        const std::string fragment = replaced(
            std::string(terms) + source.fragment,
            "    vec3 light = normalize(gl_LightSource[0].position.xyz);\n"
            "    vec4 diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"
            "    vec4 ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient + scene_ambient;\n"
            "    ambient.a = min(ambient.a, 1.0);\n",
            "");
        ASSERT_FALSE(vertex.empty()) << source.name;
        ASSERT_FALSE(fragment.empty()) << source.name;
        shader_program& p = per_vertex[k];
        ASSERT_EQ(build_shader_program(p.program, p.vertex_shader, p.fragment_shader, vertex.c_str(),
                                       fragment.c_str(), source.name),
                  1);
        saved[k] = shader_programs[lit_ids[k]];
        // Both pictures through the full programs, so only the terms differ.
        current[k] = saved[k];
        current[k].rigid_program = 0;
    }
    // Puts one set into the shader table and points its samplers at their texture units. A uniform
    // is set on the program in use, so each one is selected first. Samplers start at unit 0, so
    // the newly built programs need nmap on 1 and smap on 2; a location of -1 means the program
    // has no such sampler.
    const auto install = [&](const shader_program (&programs)[3]) {
        use_shader_program(fixed_function_program);
        for (int k = 0; k < 3; ++k) shader_programs[lit_ids[k]] = programs[k];
        for (int k = 0; k < 3; ++k) {
            use_shader_program(lit_ids[k]);
            for (const auto& [name, unit] : {std::pair{"nmap", 1}, std::pair{"smap", 2}}) {
                const GLint location = gl_ext_functions.glGetUniformLocationARB(programs[k].program, name);
                if (location != -1) gl_ext_functions.glUniform1iARB(location, unit);
            }
        }
        use_shader_program(fixed_function_program);
    };
    const camera views[] = {side_view(), look_at({40, 6, 3.2f}, {0, 2.6f, 3.6f})};
    for (const camera& c : views) {
        install(current);
        const frame_pixels now = draw(draw_third_person, c, "fragment-terms");
        const int triangles = drawn_triangle_count;
        install(per_vertex);
        const frame_pixels before = draw(draw_third_person, c, "vertex-terms");
        EXPECT_EQ(drawn_triangle_count, triangles);
        EXPECT_GT(now.covered(), 200);
        expect_same_picture(now, before);
    }
    // The original entries return first, so delete_shader_programs works on the programs that
    // init_shader_programs made. The three built here are deleted by hand.
    install(saved);
    for (const shader_program& p : per_vertex)
        for (GLhandleARB object : {p.program, p.vertex_shader, p.fragment_shader}) gl_ext_functions.glDeleteObjectARB(object);
    delete_shader_programs();
    shaders_active = 0;
    reflections_enabled = 0;
}

TEST(rider_incident, only_an_unfinished_rider_with_an_incident_counts) {
    auto owned = std::make_unique<bike>();
    bike& b = *owned;
    EXPECT_EQ(has_rider_incident(b), 0);
    b.incident_flag = 1;
    EXPECT_EQ(has_rider_incident(b), 1);
    b.incident_flag = 2;
    EXPECT_EQ(has_rider_incident(b), 1);
    // The incident flag is still 2 here, so the 0 that follows comes from finished alone.
    b.finished = 1;
    EXPECT_EQ(has_rider_incident(b), 0);
}

}  // namespace
