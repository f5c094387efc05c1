// The default data's tracks through the whole track loader (label gl: the
// ground and sky are real textures): each loads with the ground textures of
// the drawing, gets its display name and hash, frees, and hashes the same
// when loaded again.
#include "core/messages.h"
#include "core/model.h"
#include "core/textures.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "tools/default_tracks.h"
#include "track/billboards.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/track_directory.h"
#include "track/statues.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"
#include "tools/track_course.h"
#include "tools/track_objects.h"

#include <gtest/gtest.h>

#include <string>

namespace {

[[maybe_unused]] const bool default_data = (add_default_data_environment("default-tracks-gl"), true);

TEST(DefaultTracks, EachLoadsFreesAndHashesTheSameAgain) {
    kevo_window* window = open_test_gl_window();
    ASSERT_NE(window, nullptr);
    opt_render_texture = 1;  // ground textures drawn by OpenGL
    for (const default_track& track : default_tracks) {
        SCOPED_TRACE(track.folder);
        std::string dir = track.folder;
        std::string hashes[2];
        for (std::string& hash : hashes) {
            track_dir = dir.data();
            const int mark = message_ring_next;
            ASSERT_EQ(load_track(), 1);
            // Nothing to complain about: only the renderer's choice is told.
            for (const std::string& line : messages_since(mark))
                EXPECT_EQ(line.rfind("Terrain texture rendering with", 0), 0u) << line;
            course c;
            ASSERT_TRUE(build_course(track.design(), c));
            EXPECT_EQ(timing_gate_count, gate_count_of(c));
            EXPECT_EQ(first_lap_gate_count, timing_gate_count);
            EXPECT_EQ(lap_gate_count, timing_gate_count);
            EXPECT_EQ(start_position_count, start_place_count);
            EXPECT_GT(statues.count, 20);
            EXPECT_GT(billboards.count, 2200);
            EXPECT_GE(flaggers.count, 3);
            EXPECT_EQ(trackside_cameras.count, 6);
            // Start gates and every other statue stand on the ground.
            for (int i = 0; i < statues.count; ++i) {
                const statue& st = statues.data[i];
                EXPECT_FLOAT_EQ(st.height_offset, 0.0f) << "statue " << i;
                EXPECT_NEAR(st.position[1], get_terrain_height(*current_terrain, st.position[0], st.position[2]), 1e-3f);
            }
            EXPECT_STREQ(track_long_name, dir.c_str());  // no track list here
            EXPECT_NE(current_terrain->heights, nullptr);
            EXPECT_NE(track_map_texture, 0u);
            hash = digest_hex(track_hash);
            free_track();
            EXPECT_EQ(current_terrain->heights, nullptr);
        }
        EXPECT_EQ(hashes[0], hashes[1]);
    }
    close_default_tracks_window(window);
}

}  // namespace
