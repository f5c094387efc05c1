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

    // Loose dirt, hard-pack, grass, mud, sand: plain tiles of their own.
    ASSERT_EQ(g.tile_count, 5);
    for (int t = 0; t < g.tile_count; ++t) {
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
