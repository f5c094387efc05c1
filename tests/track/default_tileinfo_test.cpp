// The default data set's "tileinfo" parses into the tile tables without a
// single warning, with the ground types a motocross track needs.
#include "core/file_stream.h"
#include "core/messages.h"
#include "game/globals.h"
#include "support/support.h"
#include "tools/default_tileinfo.h"
#include "track/terrain.h"
#include "track/tile_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DefaultTileinfo, ParsesWithoutAMessage) {
    std::string path = make_scratch_dir("default-tileinfo") + "/tileinfo";
    write_whole_file(path, default_tileinfo_text());
    file_handle stream(open_file(path.c_str(), "rb"));
    ASSERT_NE(stream, nullptr);
    terrain& g = *current_terrain;
    reset_terrain_record(g);
    int messages_before = message_ring_next;
    EXPECT_EQ(read_tileinfo(g, stream.get()), 1);
    EXPECT_EQ(message_ring_next, messages_before) << message_ring[messages_before];

    // Loose dirt, hard-pack, grass, mud, sand: plain tiles of their own,
    // then the blends of two, each read as its two kinds and corners and
    // gripping as the kind it names for that.
    const std::vector<ground_blend> blends = ground_blends();
    ASSERT_EQ(g.tile_count, 5 + int(blends.size()));
    for (size_t k = 0; k < blends.size(); ++k) {
        const ground_blend& b = blends[k];
        const int t = 5 + int(k);
        SCOPED_TRACE(ground_blend_texture_name(b));
        EXPECT_EQ(g.tile_transitions[t], b.first << 16 | b.second << 8 | b.mask);
        EXPECT_TRUE(b.grip == b.first || b.grip == b.second);
        for (int p = 0; p < tile_curve_points; ++p) {
            EXPECT_EQ(g.tile_friction[t][p], g.tile_friction[b.grip][p]);
            EXPECT_EQ(g.tile_roll_resist[t][p][1], g.tile_roll_resist[b.grip][p][1]);
        }
        EXPECT_EQ(g.tile_erode[t].erode_depth, g.tile_erode[b.grip].erode_depth);
        EXPECT_EQ(g.tile_roost[t][0].count, g.tile_roost[b.grip][0].count);
    }
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(g.tile_transitions[t], t << 16 | t << 8);
        EXPECT_GT(g.tile_friction_speed[t][1], g.tile_friction_speed[t][0]);
        EXPECT_GE(g.tile_erode[t].limit_count, 2);
        EXPECT_EQ(g.tile_roost[t][0].kind, 1);
    }
    // Grip and drag order the surfaces as a rider feels them.
    const int dirt = 0, hardpack = 1, grass = 2, mud = 3, sand = 4;
    auto grip = [&](int t) { return get_tile_friction(g, t, 20.0f * 20.0f); };
    auto drag = [&](int t) {
        float zero = 0, full = 0;
        get_tile_roll_resist(g, t, 20.0f, zero, full);
        return full;
    };
    EXPECT_GT(grip(hardpack), grip(dirt));
    EXPECT_GT(grip(dirt), grip(grass));
    EXPECT_GT(grip(grass), grip(mud));
    EXPECT_GT(drag(mud), drag(sand));
    EXPECT_GT(drag(sand), drag(dirt));
    EXPECT_GT(drag(dirt), drag(hardpack));
    // Mud throws clods and a splash.
    EXPECT_EQ(g.tile_roost[mud][1].kind, 2);
    EXPECT_EQ(g.tile_roost[mud][2].kind, 0);
}

}  // namespace
