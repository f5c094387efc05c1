// The race rules on the default tracks (label gl: the tracks load with their
// ground textures): the rider of slot 0 put back on course three gates
// before the lap line, standing clear of the ground and facing along the
// course, and a lap of the player's bike moved along the course line, timed
// through the gates.
#include "core/globals.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/back_on_course.h"
#include "game/gate_crossing.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "sim/terrain_collision.h"
#include "support/course_ride.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "tools/default_tracks.h"
#include "tools/track_course.h"
#include "tools/track_objects.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"
#include "track/billboards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

[[maybe_unused]] const bool default_data = (add_default_data_environment("race-rules-gl"), true);

TEST(RaceRulesOnTheDefaultTracks, PutBackBeforeTheLapLineAndALapTimed) {
    kevo_window* window = open_test_gl_window();
    ASSERT_NE(window, nullptr);
    opt_render_texture = 1;
    for (const default_track& track : default_tracks) {
        SCOPED_TRACE(track.folder);
        std::string dir = track.folder;
        track_dir = dir.data();
        ASSERT_EQ(load_track(), 1);
        course c;
        ASSERT_TRUE(build_course(track.design(), c));
        {
            player_bike player("sp125");
            bike& b = *player.b;
            time_trial_mode = 1;
            current_tick = 38400;
            race_start_tick = 1700;
            race_lap_count = race_extra_laps = 3;
            race_finished = 0;
            sync_bike_race_view();
            set_rider_gate_tick(b, 5, 100);
            b.next_gate = 6;
            put_rider_back_on_course();

            // The pose: three gates before the lap line, still, clear of the
            // ground, facing along the course.
            const int F = first_lap_gate_count;
            ASSERT_GE(F, 3);
            const int g = F - 3;
            EXPECT_EQ(get_rider_next_gate(b), g);
            EXPECT_LE(b.gate_ticks.count, g);
            EXPECT_EQ(b.finished, 0);
            const timing_gate& gate = timing_gates[gate_of_sequence_index(g)];
            const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
            EXPECT_LT(std::hypot(p[0] - gate.point[0], p[2] - gate.point[2]), 4.0);
            const dReal* r = dBodyGetRotation(b.bodies[frame_body]);
            const double fx = -r[2], fz = -r[10];
            const double dl = std::hypot(gate.direction[0], gate.direction[2]);
            EXPECT_GT((fx * gate.direction[0] + fz * gate.direction[2]) / dl, 0.99);
            const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
            EXPECT_EQ(std::hypot(v[0], v[1], v[2]), 0.0);
            const float ground = get_terrain_height(*current_terrain, float(p[0]), float(p[2]));
            EXPECT_GT(p[1], ground);
            EXPECT_LT(p[1], ground + 6) << "set down, not dropped from a height";
            EXPECT_EQ(check_rider_crash(b), 0);
            dJointGroupEmpty(contact_group);
            EXPECT_EQ(time_trial_last_ticks, 0);

            // A lap: the player's bike moved along the course line, one foot
            // a tick, from gate g through the lap line and round once more.
            const int lap_ticks_min = int(std::floor(c.lap_length)), lap_ticks_max = int(std::ceil(c.lap_length)) + 1;
            const double start = gate_along(c, gate_of_sequence_index(g));
            for (int t = 0; t < int(c.lap_length) * 2 && get_rider_lap_and_gate(b).laps < 2; ++t) {
                current_tick = 40000 + t;
                float x, z;
                course_position(c, start + t, x, z);
                place_front_wheel(b, x, z);
                update_rider_progress_and_lines(b);
            }
            ASSERT_EQ(get_rider_lap_and_gate(b).laps, 2);
            for (int k = g; k < F + lap_gate_count; ++k) EXPECT_NE(get_rider_gate_tick(b, k), -1) << k;
            const int lap = get_rider_gate_tick(b, F + lap_gate_count - 1) - get_rider_gate_tick(b, F - 1);
            EXPECT_GE(lap, lap_ticks_min);
            EXPECT_LE(lap, lap_ticks_max);
            EXPECT_FLOAT_EQ(get_rider_lap_time(b, 2), float(lap * time_step));
            std::printf("%s: lap 2 of the player's bike %.3f s over %.0f ft (%d gates)\n", track.folder,
                        get_rider_lap_time(b, 2), double(c.lap_length), lap_gate_count);
            time_trial_mode = 0;
            current_tick = 0;
            race_start_tick = 0;
        }
        free_track();
    }
    close_default_tracks_window(window);
}

}  // namespace
