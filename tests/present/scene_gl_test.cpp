// A race frame on the default track from each camera view (label gl): sky
// above the horizon, ground below it, the rider's bike where its projection
// puts it, billboards drawn far to near, the ghost fade. Set BV_SCENE_SHOTS
// to a folder to keep a PNG of every frame checked.
#include "core/fonts.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/model_draw.h"
#include "core/image.h"
#include "core/textures.h"
#include "game/command_line.h"
#include "game/frame_loop.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/tick_driver.h"
#include "game/track_list.h"
#include "kevo/kevo.h"
#include "present/camera_views.h"
#include "present/projection.h"
#include "present/race_info.h"
#include "present/scene.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "support/texture_fixtures.h"
#include "tools/default_data.h"
#include "track/billboards.h"
#include "track/globals.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/timing_gates.h"
#include "track/terrain.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int width = 320, height = 180;

scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("scene-gl");
    return f;
}
[[maybe_unused]] const scratch_search_folders& early = folders();

struct pixels {
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * width + size_t(x)) * 3]; }
};

struct SceneGl : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(write_default_data(folders().data));
        const unsigned char colours[5][4] = {
            {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 255, 255, 255}};
        const char* names[5] = {"red.png", "green.png", "blue.png", "yellow.png", "white.png"};
        for (int i = 0; i < 5; ++i) write_png_file(folders().data + names[i], solid_texels(8, 8, 4, colours[i]), 8, 8, 4);
    }

    kevo_window* window = nullptr;

    void SetUp() override {
        window = open_test_gl_window(width, height);
        ASSERT_NE(window, nullptr);
        game_window = window;
        window_width = width;
        window_height = height;
        shaders_active = 0;
        load_fonts();
        const int lineup[rider_slot_count] = {lineup_human, lineup_robot, lineup_robot};
        ASSERT_EQ(start_default_track_race("hollowmere", lineup), 1);
        ASSERT_NE(rider_slots[0], nullptr);
        glClearColor(0, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        free_fonts();
        camera_keys.release();
        camera_path_active = 0;
        trackside_camera_choice = -1;
        end_default_track_race();
        game_window = nullptr;
        close_test_gl_window(window);
    }

    pixels read(const char* shot) {
        pixels p;
        p.rgb.resize(size_t(width) * height * 3);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, p.rgb.data());
        if (const char* dir = std::getenv("BV_SCENE_SHOTS"))
            write_png_rgb((std::string(dir) + "/" + shot + ".png").c_str(), p.rgb.data(), width, height);
        return p;
    }

    static const float* frame_position(int slot) {
        static float p[3];
        const dReal* q = dBodyGetPosition(get_rider_frame_body(*rider_slots[slot]));
        for (int i = 0; i < 3; ++i) p[i] = float(q[i]);
        return p;
    }

    // Where the world point appears in the window (y from the bottom) under
    // the camera of the last scene; false behind the eye.
    static bool project(const float p[3], float& x, float& y) {
        const float d[3] = {p[0] - eye_position[0], p[1] - eye_position[1], p[2] - eye_position[2]};
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = d[0] * eye_matrix[k] + d[1] * eye_matrix[3 + k] + d[2] * eye_matrix[6 + k];
        if (c[2] >= 0) return false;
        x = width * 0.5f * (1 + c[0] / (-c[2] * view_half_width));
        y = height * 0.5f * (1 + c[1] / (-c[2] * view_half_height));
        return true;
    }
};

bool sky_like(const unsigned char* c) { return c[2] > c[0] && c[2] >= c[1] && c[2] > 100; }
bool ground_like(const unsigned char* c) { return c[2] < std::max(c[0], c[1]); }

// The share of a row band's pixels (columns x0 to x1) that pass the test.
float band_share(const pixels& p, int y0, int y1, bool (*test)(const unsigned char*), int x0 = 0, int x1 = width) {
    int hits = 0, total = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++total) hits += test(p.at(x, y)) ? 1 : 0;
    return float(hits) / float(total);
}

// The bottom rows from ground_from up are ground (the riding view has the
// bike's front in the lowest ones). The sky is looked for above columns
// sky_x0 to sky_x1: the banks that close the default tracks' fields rise
// into the top of a view that looks along them.
void expect_sky_over_ground(const pixels& p, const char* view, int ground_from = 0, int sky_x0 = 0, int sky_x1 = width) {
    EXPECT_GT(band_share(p, height - 20, height, sky_like, sky_x0, sky_x1), 0.9f) << view << ": sky at the top";
    EXPECT_GT(band_share(p, ground_from, ground_from + 20, ground_like), 0.9f) << view << ": ground at the bottom";
}

// How many pixels of a square around (x, y) differ between two frames.
int changed_around(const pixels& a, const pixels& b, float x, float y, int half) {
    int changed = 0;
    for (int j = int(y) - half; j <= int(y) + half; ++j)
        for (int i = int(x) - half; i <= int(x) + half; ++i) {
            if (i < 0 || j < 0 || i >= width || j >= height) continue;
            const unsigned char *u = a.at(i, j), *v = b.at(i, j);
            if (std::abs(u[0] - v[0]) + std::abs(u[1] - v[1]) + std::abs(u[2] - v[2]) > 30) ++changed;
        }
    return changed;
}

// The chase camera: 12 ft behind the bike (along its frame's +z) and 5 up.
void chase_eye(const float* target, const bike& b, float eye[3]) {
    const dReal* r = dBodyGetRotation(get_rider_frame_body(b));
    float bx = float(r[2]), bz = float(r[10]);
    const float l = std::sqrt(bx * bx + bz * bz);
    eye[0] = target[0] + bx / l * 12;
    eye[1] = target[1] + 5;
    eye[2] = target[2] + bz / l * 12;
}

TEST_F(SceneGl, ChaseViewShowsTheBikeWhereItsProjectionPutsIt) {
    const float* p = frame_position(0);
    const float target[3] = {p[0], p[1], p[2]};
    float eye[3];
    chase_eye(target, *rider_slots[0], eye);
    render_look_at_view(eye, target);
    const pixels with = read("chase");
    // The start straight runs along a bank on the left.
    expect_sky_over_ground(with, "chase", 0, width / 2, width);
    EXPECT_GT(drawn_triangle_count, 0);
    float x, y;
    ASSERT_TRUE(project(target, x, y));
    EXPECT_NEAR(x, width / 2.0f, 1.0f) << "the look-at view centres its target";
    EXPECT_NEAR(y, height / 2.0f, 1.0f);
    // Without the bikes the pixels around its projection change; far from it
    // nothing does.
    bike* saved[3] = {rider_slots[0], rider_slots[1], rider_slots[2]};
    for (bike*& b : rider_slots) b = nullptr;
    render_look_at_view(eye, target);
    const pixels without = read("chase-empty");
    for (int s = 0; s < 3; ++s) rider_slots[s] = saved[s];
    EXPECT_GT(changed_around(with, without, x, y, 6), 40);
    EXPECT_EQ(changed_around(with, without, 10, height - 10, 6), 0);
}

// Riders behind the camera are left to the renderer no more: the view that
// turns its back on the grid draws the triangles and pixels of the one
// without riders.
TEST_F(SceneGl, RidersOutOfTheViewAreNotDrawn) {
    const float* p = frame_position(0);
    const float target[3] = {p[0], p[1], p[2]};
    float eye[3];
    chase_eye(target, *rider_slots[0], eye);
    const float away[3] = {2 * eye[0] - target[0], eye[1] - 5, 2 * eye[2] - target[2]};
    render_look_at_view(eye, target);
    const int facing = drawn_triangle_count;
    render_look_at_view(eye, away);
    const int turned = drawn_triangle_count;
    const pixels with = read("turned-away");
    bike* saved[3] = {rider_slots[0], rider_slots[1], rider_slots[2]};
    for (bike*& b : rider_slots) b = nullptr;
    render_look_at_view(eye, target);
    const int facing_without = drawn_triangle_count;
    render_look_at_view(eye, away);
    const int turned_without = drawn_triangle_count;
    const pixels without = read("turned-away-empty");
    for (int s = 0; s < 3; ++s) rider_slots[s] = saved[s];
    EXPECT_GT(facing, facing_without);
    EXPECT_EQ(turned, turned_without);
    EXPECT_EQ(with.rgb, without.rgb);
}

TEST_F(SceneGl, RidingViewLooksAheadFromTheRider) {
    render_onboard_view(get_rider_body(*rider_slots[0]), 0);
    const pixels p = read("riding");
    // The bike's front fills the lowest rows and the start gate, standing
    // until the drop, the next ones up to 50.
    expect_sky_over_ground(p, "riding", 52);
    const dReal* q = dBodyGetPosition(get_rider_body(*rider_slots[0]));
    EXPECT_LT(std::hypot(eye_position[0] - float(q[0]), eye_position[2] - float(q[2])), 2.0f);
    EXPECT_GT(eye_position[1], float(q[1]));
}

TEST_F(SceneGl, TracksideCameraWithBoardAndLapFlagAndTheFreeCamera) {
    const float* p = frame_position(0);
    // Behind the start row on the bank's side, looking across the field.
    trackside_camera camera{{p[0] - 30, 0, p[2] - 30}, 0, 0, 0, 0, 60, 0};
    camera.position[1] = get_terrain_height(*current_terrain, camera.position[0], camera.position[2]) + 8;
    trackside_follow = 1;
    const float zero[3] = {0, 0, 0}, controls[9] = {};
    aim_trackside_camera(camera, controls, p, zero, 1);
    trackside_follow = 0;
    trackside_cameras.append(camera);
    trackside_camera_choice = trackside_cameras.count - 1;
    render_main_view();
    const pixels board = read("trackside");
    float x, y;
    ASSERT_TRUE(project(p, x, y));
    EXPECT_NEAR(x, width / 2.0f, 2.0f) << "the aimed camera looks at the bike";
    // The board runs along the top: black and white, no sky.
    EXPECT_LT(band_share(board, height - 8, height - 4, sky_like), 0.2f);
    // The lap flag (green, lap 1 of 3) at the top right, under the board.
    const unsigned char* flag = board.at(width - 4, height - 8);
    EXPECT_TRUE(flag[1] > 200 && flag[0] < 60 && flag[2] < 60) << int(flag[0]) << "," << int(flag[1]) << "," << int(flag[2]);
    // The free camera at the same pose draws neither.
    free_camera = trackside_cameras[trackside_camera_choice];
    trackside_camera_choice = -1;
    render_main_view();
    const pixels free_view = read("free-camera");
    // The far banks rise into the top left.
    expect_sky_over_ground(free_view, "free camera", 0, width / 2, width);
}

// A new race shows the automatic track-side camera at the viewed rider,
// not at the field's corner, and forgets the last online race's counters.
TEST_F(SceneGl, ANewRaceStartsTheFreeCameraAboveTheViewedRider) {
    latest_server_tick = 900;
    last_reported_gate = 4;
    last_rider_info_slot = 7;
    free_camera.position[0] = free_camera.position[1] = free_camera.position[2] = 0;
    const int lineup[rider_slot_count] = {lineup_robot, lineup_robot};
    ASSERT_EQ(reset_race(lineup, 0, 0, 0, 3, 0), 1);
    ASSERT_NE(rider_slots[viewed_slot], nullptr);
    const float* p = frame_position(viewed_slot);
    EXPECT_FLOAT_EQ(free_camera.position[0], p[0]);
    EXPECT_FLOAT_EQ(free_camera.position[1], p[1] + 5);
    EXPECT_FLOAT_EQ(free_camera.position[2], p[2]);
    EXPECT_EQ(latest_server_tick, 0u);
    EXPECT_EQ(last_reported_gate, 0);
    EXPECT_EQ(last_rider_info_slot, no_slot);
}

// The statistics count the texture changes the scene and its statues made.
TEST_F(SceneGl, TheRenderStatisticsCountTextureChanges) {
    render_onboard_view(get_rider_body(*rider_slots[0]), 0);
    EXPECT_GT(texture_change_count, 0);
    render_stat_maxima[1] = 0;
    draw_render_stats = 1;
    draw_race_info(0);
    draw_render_stats = 0;
    EXPECT_EQ(render_stat_maxima[1], texture_change_count);
}

TEST_F(SceneGl, CameraPathStandsAtItsKey) {
    const float* p = frame_position(0);
    // Yaw 0, pitch 0 looks along +z: stand 40 ft before the bike, 6 ft up.
    camera_key key{{p[0], p[1] + 6, p[2] - 40}, {0, 0, 0, 1}, 70, 0};
    camera_keys.append(key);
    camera_path_active = 1;
    render_main_view();
    const pixels path = read("camera-path");
    expect_sky_over_ground(path, "camera path");
    EXPECT_EQ(eye_position[2], p[2] - 40);
    EXPECT_EQ(eye_matrix[8], -1);
}

TEST_F(SceneGl, TheSkyCoversTheViewAlongTheBoxEdgesUnderAShortFarPlane) {
    // Seen along a diagonal the box's edge lies sqrt(2) times its half size
    // away: a far plane short of that cut a slit where the back buffer showed.
    EXPECT_EQ(sky_box_scale(5000), 2886);
    const float saved = lighting.far_plane;
    lighting.far_plane = 4000;
    EXPECT_LT(sky_box_scale(4000) * std::sqrt(3.0f), 4000);
    const float* p = frame_position(0);
    const float eye[3] = {p[0], p[1] + 600, p[2]};
    const float target[3] = {eye[0] + 40, eye[1] + 14, eye[2] - 40};
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    render_look_at_view(eye, target);
    lighting.far_plane = saved;
    const pixels shot = read("sky-diagonal");
    int cleared = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* c = shot.at(x, y);
            cleared += c[0] == 255 && c[1] == 0 && c[2] == 255 ? 1 : 0;
        }
    EXPECT_EQ(cleared, 0) << "pixels the sky left uncovered";
}

TEST_F(SceneGl, BillboardsAreDrawnFarToNear) {
    const float* p = frame_position(0);
    const float eye[3] = {p[0], p[1] + 30, p[2]};
    const float target[3] = {p[0] + 40, p[1] + 30, p[2] + 0.001f};
    // Three boards on the line of sight, added near to far, each blended
    // half over what is behind it: the nearest colour must dominate.
    const char* names[3] = {"#ffffff#@red.png", "#ffffff#@green.png", "#ffffff#@blue.png"};
    int first = -1;
    for (int i = 0; i < 3; ++i) {
        const float x = p[0] + 10 + 10 * i;
        const float ground = get_terrain_height(*current_terrain, x, p[2]);
        const int b = add_billboard(x, p[1] + 27 - ground, p[2], 6, 1, names[i]);
        if (i == 0) first = b;
        billboards[b].tint[3] = 160;
    }
    render_look_at_view(eye, target);
    const pixels shot = read("billboards");
    for (int i = 0; i < 3; ++i) billboards[first + i].tint[3] = 0;
    render_look_at_view(eye, target);
    const int others = drawn_billboard_count;
    for (int i = 0; i < 3; ++i) billboards[first + i].tint[3] = 160;
    render_look_at_view(eye, target);
    EXPECT_EQ(drawn_billboard_count, others + 3);
    const unsigned char* c = shot.at(width / 2, height / 2);
    EXPECT_GT(c[0], c[1]) << "red, the nearest, over green";
    EXPECT_GT(c[1], 0) << "green shows through: drawn before red";
    // The drawn list runs from the farthest (blue) to the nearest (red).
    const int* list = billboard_sort_buffer.data;
    ASSERT_GE(billboard_sort_buffer.count, 2 * billboards.count);
    int order[3], found = 0;
    for (int e = 0; list[e] != -1 && found < 3; ++e)
        if (list[e] >= first) order[found++] = list[e];
    ASSERT_EQ(found, 3);
    EXPECT_EQ(order[0], first + 2);
    EXPECT_EQ(order[1], first + 1);
    EXPECT_EQ(order[2], first);
    // Straight down: no board is drawn.
    const float below[3] = {eye[0], eye[1] - 10, eye[2]};
    float m[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    (void)below;
    render_scene(eye, m, 90, -1);
    EXPECT_EQ(drawn_billboard_count, 0);
}

TEST_F(SceneGl, PlayedBackRidersFadeNearTheLocalHuman) {
    bike& other = *rider_slots[1];
    rider_slot_modes[1] = mode_history;
    const float* own = frame_position(0);
    const float base[3] = {own[0], own[1], own[2]};
    opt_ghost_fade_distance.value = 10;
    const struct {
        float distance, fade;
    } cases[] = {{3, 0}, {7.5f, 0.5f}, {10, 1}, {30, 1}};
    for (const auto& c : cases) {
        const float* now = frame_position(1);
        translate_bike(other, base[0] + c.distance - now[0], base[1] - now[1], base[2] - now[2]);
        EXPECT_NEAR(compute_rider_fade(1, 0), c.fade, 1e-4) << c.distance << " ft";
    }
    rider_slot_modes[1] = mode_auto_pilot;
    EXPECT_EQ(compute_rider_fade(1, 0), 1.0f) << "only played-back riders fade by distance";
    EXPECT_EQ(model_opacity, 1.0f);
}

}  // namespace

namespace {

// The terrain's fans batched into triangle lists cover the same pixels as
// fans drawn one by one.
TEST_F(SceneGl, BatchedTerrainFansDrawTheSamePixels) {
    const float* p = frame_position(0);
    const float target[3] = {p[0], p[1], p[2]};
    float eye[3];
    chase_eye(target, *rider_slots[0], eye);
    eye[1] += 20;
    bike* saved[3] = {rider_slots[0], rider_slots[1], rider_slots[2]};
    for (bike*& b : rider_slots) b = nullptr;
    render_look_at_view(eye, target);
    const pixels batched = read("terrain-batched");
    const int polygons = current_terrain->stat_ground_polygons;
    no_vertex_arrays = 1;
    render_look_at_view(eye, target);
    const pixels one_by_one = read("terrain-fans");
    no_vertex_arrays = 0;
    for (int s = 0; s < 3; ++s) rider_slots[s] = saved[s];
    EXPECT_EQ(current_terrain->stat_ground_polygons, polygons);
    EXPECT_GT(polygons, 1000);
    // Statues and boards are drawn in immediate mode too, with their own
    // rounding: the ground itself must match.
    EXPECT_LT(changed_around(batched, one_by_one, width / 2.0f, height / 2.0f, width), width * height / 200);
}

}  // namespace

namespace {

// The starter walks from A to B after the start signal and shows S0..S4 on
// its schedule; the lap board follows the leader's lap in a laps-only race.
TEST_F(SceneGl, StartLineFlaggersFollowTheRaceClock) {
    // A course of two first-lap entries and three a lap (the track's own
    // gates put aside).
    int sequence[5] = {0, 1, 2, 3, 4};
    int* saved_sequence = race_gate_sequence;
    const int saved_first = first_lap_gate_count, saved_lap = lap_gate_count, saved_gates = timing_gate_count;
    race_gate_sequence = sequence;
    first_lap_gate_count = 2;
    lap_gate_count = 3;
    timing_gate_count = 0;
    const float* p = frame_position(0);
    const float eye[3] = {p[0], p[1] + 10, p[2] - 30};
    const float target[3] = {p[0], p[1], p[2]};
    unsigned int pictures[5];
    const char* names[5] = {"@red.png", "@green.png", "@blue.png", "@yellow.png", "@white.png"};
    for (int i = 0; i < 5; ++i) pictures[i] = billboards[add_billboard(0, 0, 0, 1, 1, names[i])].texture;
    flagger_template_set& t = flagger_templates;
    t.moving_billboard = add_billboard(p[0], 2, p[2], 3, 1, "@red.png");
    std::copy(pictures, pictures + 5, t.moving_textures);
    const float a[3] = {p[0], 2, p[2]}, b[3] = {p[0] + 8, 2, p[2] + 4};
    std::copy(a, a + 3, t.moving_from);
    std::copy(b, b + 3, t.moving_to);
    t.moving_duration = 2;
    t.fixed_billboard = add_billboard(p[0] + 3, 0, p[2], 3, 1, "@red.png");
    for (int i = 0; i < 4; ++i) t.fixed_textures[i] = pictures[i];
    start_signal_ticks = ticks_of_seconds(5);
    const struct {
        double seconds;
        int picture;
        float walked;
    } schedule[] = {{0, 0, 0}, {5.05, 0, 0}, {5.2, 1, 0}, {5.5, 2, 0}, {6.0, 3, 0}, {7.0, 3, 0.5f}, {8.0, 4, 1}, {60, 4, 1}};
    for (const auto& s : schedule) {
        current_tick = ticks_of_seconds(s.seconds);
        render_look_at_view(eye, target);
        const billboard& starter = billboards[t.moving_billboard];
        EXPECT_EQ(starter.texture, pictures[s.picture]) << s.seconds << " s";
        EXPECT_NEAR(starter.position[0], a[0] + s.walked * 8, 1e-3) << s.seconds << " s";
        EXPECT_NEAR(starter.position[1], get_terrain_height(*current_terrain, starter.position[0], starter.position[2]) + 2,
                    1e-3);
    }
    // Five laps: racing while the leader's lap is 0 to 2, half-time at 3,
    // last lap at 4, finished from 5 on.
    race_duration_ticks = 0;
    race_extra_laps = race_lap_count = 5;
    half_time_leader_lap = 3;
    const int per_lap = lap_gate_count, first = first_lap_gate_count;
    const int picture_at_lap[] = {0, 0, 0, 1, 2, 3, 3};
    for (int k = first >= 2 ? 0 : 1; k <= 6; ++k) {
        running_order[0].gates_passed = k == 0 ? first - 2 : first - 1 + (k - 1) * per_lap;
        render_look_at_view(eye, target);
        EXPECT_EQ(billboards[t.fixed_billboard].texture, pictures[picture_at_lap[k]]) << "lap " << k;
    }
    t.moving_billboard = t.fixed_billboard = -1;
    current_tick = 0;
    race_gate_sequence = saved_sequence;
    first_lap_gate_count = saved_first;
    lap_gate_count = saved_lap;
    timing_gate_count = saved_gates;
}

TEST_F(SceneGl, ATrackWithoutGatesLeavesTheFlaggersAlone) {
    const int saved_first = first_lap_gate_count, saved_lap = lap_gate_count;
    first_lap_gate_count = lap_gate_count = 0;
    flagger_template_set& t = flagger_templates;
    const float* p = frame_position(0);
    t.moving_billboard = add_billboard(p[0], 2, p[2], 3, 1, "@red.png");
    t.moving_textures[4] = billboards[add_billboard(0, 0, 0, 1, 1, "@blue.png")].texture;
    const float before[3] = {billboards[t.moving_billboard].position[0], billboards[t.moving_billboard].position[1],
                             billboards[t.moving_billboard].position[2]};
    const unsigned int picture = billboards[t.moving_billboard].texture;
    current_tick = ticks_of_seconds(30);
    const float eye[3] = {p[0], p[1] + 10, p[2] - 30};
    render_look_at_view(eye, p);
    EXPECT_EQ(billboards[t.moving_billboard].texture, picture);
    EXPECT_EQ(billboards[t.moving_billboard].position[0], before[0]);
    EXPECT_EQ(billboards[t.moving_billboard].position[1], before[1]);
    t.moving_billboard = -1;
    current_tick = 0;
    first_lap_gate_count = saved_first;
    lap_gate_count = saved_lap;
}

}  // namespace
