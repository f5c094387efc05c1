// A rider who leaves a default track's course at full throttle, straight on
// from the start place or after holding a turn, is stopped by the land that
// closes the field (label gl: the track loads with its ground textures): the
// bike never comes within 10 ft of the field's edge and comes to rest
// against the rising ground.
#include "core/globals.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "sim/steering.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "tools/default_tracks.h"
#include "tools/track_course.h"
#include "tools/track_objects.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/track_directory.h"
#include "track/track_folder.h"
#include "core/model.h"
#include "core/textures.h"
#include "track/billboards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

[[maybe_unused]] const bool default_data = (add_default_data_environment("closed-field-gl"), true);

constexpr int second = 128;  // ticks

// How a ride leaves the start: leaning into a turn to one side (+1 or -1)
// for a while, then upright and straight on, the throttle open all the way.
struct ride_case {
    float side;
    float turn_seconds;
};

struct ride_result {
    float closest_to_edge;  // feet, over the whole ride
    float end_x, end_z, end_speed;
    float end_climb;  // feet the ground where the bike stopped stands above the start
    int ticks;
};

float frame_speed(const bike& b) {
    const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// One ride of the player's bike in slot 0 of a world of its own, from the
// middle of the start row; ends when the bike has stood still for two
// seconds or after two minutes.
ride_result ride(float x, float z, float dir_x, float dir_z, const ride_case& how) {
    const player_bike player("vr250f(2017)");
    bike* b = player.b;

    const terrain& ground = *current_terrain;
    const float h = get_terrain_height(ground, x, z);
    rotate_bike(*b, 0, 1, 0, float(std::atan2(-dir_x, -dir_z)));
    translate_bike(*b, x, h + 0.5f, z);
    enable_bike(*b);
    set_setup_auto_shift(*b, 1);
    // The steering lock narrows with speed, as the computer riders have it.
    set_setup_full_lock_speed(*b, 1.0f);
    set_setup_restricted_lock_speed(*b, 50.0f);
    set_setup_restricted_lock_angle(*b, float(4 * 3.14159265358979 / 180));
    set_rider_gear(*b, 1);
    current_tick = 0;
    race_start_tick = 0;
    race_lap_count = race_extra_laps = 1000000;
    race_finished = 0;
    sync_bike_race_view();

    ride_result r{1e9f, 0, 0, 0, 0, 0};
    int still = 0;
    for (int t = 0; t < 120 * second && still < 2 * second; ++t) {
        set_rider_throttle(*b, 1);
        set_rider_clutch(*b, 1);
        // Steered as the computer riders steer toward a lean: by the roll
        // rate, the lean growing with the speed.
        const dBodyID frame = b->bodies[frame_body];
        const float lean = get_body_lean_angle(frame);
        const float wanted = t < int(how.turn_seconds * second) ? how.side * std::min(0.4f, 0.03f * frame_speed(*b)) : 0;
        const dReal* spin = dBodyGetAngularVel(frame);
        dVector3 w;
        dBodyVectorFromWorld(frame, spin[0], spin[1], spin[2], w);
        set_rider_steer(*b, std::clamp(2 * (float(w[2]) - std::clamp(4 * (wanted - lean), -4.0f, 4.0f)), -1.0f, 1.0f));
        run_race_tick();
        const dReal* p = dBodyGetPosition(b->bodies[frame_body]);
        const float edge = float(std::min({p[0], p[2], ground.size - p[0], ground.size - p[2]}));
        r.closest_to_edge = std::min(r.closest_to_edge, edge);
        still = t > 5 * second && frame_speed(*b) < 1.0f ? still + 1 : 0;
        r.ticks = t + 1;
    }
    const dReal* p = dBodyGetPosition(b->bodies[frame_body]);
    r.end_x = float(p[0]);
    r.end_z = float(p[2]);
    r.end_speed = frame_speed(*b);
    r.end_climb = get_terrain_height(ground, r.end_x, r.end_z) - h;
    current_tick = 0;
    return r;
}

// Rides of up to two minutes each: run in a Release build.
TEST(ClosedField, ReleaseOnlyNoRideFromTheStartReachesTheFieldsEdge) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "long rides: run in a Release build";
#endif
    kevo_window* window = open_test_gl_window();
    ASSERT_NE(window, nullptr);
    opt_render_texture = 1;
    static constexpr ride_case cases[] = {{0, 0},     {1, 1.5f}, {-1, 1.5f}, {1, 2.5f},
                                          {-1, 2.5f}, {1, 5.0f}, {-1, 5.0f}};
    for (const default_track& track : default_tracks) {
        std::string dir = track.folder;
        track_dir = dir.data();
        ASSERT_EQ(load_track(), 1);
        course c;
        ASSERT_TRUE(build_course(track.design(), c));
        for (const ride_case& how : cases) {
            SCOPED_TRACE(std::string(track.folder) + " side " + std::to_string(how.side) + " for " +
                         std::to_string(how.turn_seconds) + " s");
            const course_point& at = c.line[std::size_t(start_row_along)];
            const ride_result r = ride(at.x, at.z, at.dir_x, at.dir_z, how);
            std::printf("%s turn %+.0f for %.1f s: closest to the edge %.0f ft, stopped at (%.0f, %.0f) %.0f ft up "
                        "after %.1f s at %.1f ft/s\n",
                        track.folder, double(how.side), double(how.turn_seconds), double(r.closest_to_edge),
                        double(r.end_x), double(r.end_z), double(r.end_climb), r.ticks / double(second),
                        double(r.end_speed));
            EXPECT_GE(r.closest_to_edge, 10.0f);
            EXPECT_LT(r.end_speed, 1.0f) << "still moving after two minutes";
        }
        // Straight out of the field from stretches all round the lap,
        // across the course toward the nearer edge: every ride ends at the
        // foot of a bank.
        const float middle = current_terrain->size / 2;
        for (int k = 0; k < 8; ++k) {
            const course_point& p = c.line[c.line.size() * std::size_t(k) / 8];
            float dx = p.dir_z, dz = -p.dir_x;  // across the course
            if (dx * (p.x - middle) + dz * (p.z - middle) < 0) dx = -dx, dz = -dz;
            SCOPED_TRACE(std::string(track.folder) + " out from " + std::to_string(k) + "/8 of the lap");
            const ride_result r = ride(p.x - 20 * dx, p.z - 20 * dz, dx, dz, ride_case{0, 0});
            // The bank within 20 ft of where the bike stopped.
            double bank = 0;
            for (int j = 0; j < 16; ++j) {
                const double a = 2 * 3.14159265358979 * j / 16;
                bank = std::max(bank, closing_bank_height(c.design, r.end_x + 20 * std::cos(a), r.end_z + 20 * std::sin(a)));
            }
            std::printf("%s out from %d/8: closest to the edge %.0f ft, stopped at (%.0f, %.0f) by a bank %.0f ft "
                        "high after %.1f s\n",
                        track.folder, k, double(r.closest_to_edge), double(r.end_x), double(r.end_z), bank,
                        r.ticks / double(second));
            EXPECT_GE(r.closest_to_edge, 10.0f);
            EXPECT_LT(r.end_speed, 1.0f);
            EXPECT_GT(bank, 10.0) << "stopped short of the bank";
        }
        free_track();
    }
    close_default_tracks_window(window);
}

}  // namespace
