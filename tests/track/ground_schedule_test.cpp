// The ground texture schedule with a recording renderer: never-rendered
// blocks at once, then one ring cell or block per frame, coarsest level
// first, entering cells before dirty ones, the oldest stamp first.
#include "core/gl_extensions.h"
#include "game/globals.h"
#include "kevo/kevo.h"
#include "support/support.h"
#include "support/small_terrain.h"
#include "track/ground_schedule.h"
#include "track/ground_textures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The position and size count tiles of two samples each, so a block of 128 samples has c = 64. The
// defaulted comparison lets whole lists of renders be compared.
struct rendered {
    unsigned int colour;
    int x, z, c;
    bool operator==(const rendered&) const = default;
};
// The recording renderer is a plain function without state of its own, so its results go here;
// SetUp() empties the list for each test.
std::vector<rendered> renders;

// Takes the place of the GL renderer. The colour texture's id is enough to tell which block or
// ring slot was redrawn.
void record(terrain&, const ground_texture_set& set, int x, int z, int c) {
    renders.push_back({set.colour, x, z, c});
}

// Order 8: 512 sample cells, 4 x 4 blocks, level-5 cells of 64 samples.
struct schedule : ::testing::Test {
    small_terrain t{8, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();
    std::vector<unsigned int> block_ids = std::vector<unsigned int>(16);
    int saved_first = terrain_first_ring_level;

    void SetUp() override {
        renders.clear();
        terrain_first_ring_level = 0;
        // Block ids start at 1000 and ring ids run from 1 to 534, so an id names its texture
        // without overlap: 501 is level 5, slot (0, 0).
        for (int e = 0; e < 16; ++e) block_ids[e] = 1000 + e;
        g.block_textures = block_ids.data();
        for (int level = 0; level < terrain_ring_levels; ++level)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) g.ring_textures[level][k][l] = 100 * level + 10 * k + l + 1;
        // -1 marks a block as never rendered, which makes the first update render all sixteen at
        // once.
        for (int& stamp : t.block_stamps) stamp = -1;
        g.render_method = 1;
    }
    void TearDown() override { terrain_first_ring_level = saved_first; }

    // Only moves the eye; the ring windows follow at the next update.
    void look_at(float x, float z) {
        g.eye[0] = x;
        g.eye[2] = z;
    }
    // Frames until nothing is left to render.
    void settle() {
        // Ends at the first update that renders nothing. The limit lies above the 96 frames that a
        // complete refill takes and keeps a schedule that never runs dry from hanging the test.
        for (int frame = 0; frame < 200; ++frame) {
            std::size_t before = renders.size();
            update_terrain_textures(g, record);
            if (renders.size() == before) return;
        }
    }
};

TEST_F(schedule, AfterALoadBlocksComeAtOnceThenOneRingCellPerFrameCoarsestFirst) {
    look_at(0.0f, 0.0f);  // the corner: every window clamps to cells 0..3
    update_terrain_textures(g, record);
    // Sixteen blocks and the first ring cell.
    ASSERT_EQ(renders.size(), 17u);
    // Blocks come row by row: block 5 is column 1, row 1, at (64, 64).
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(renders[e], (rendered{1000u + e, 64 * (e % 4), 64 * (e / 4), 64}));
    EXPECT_EQ(renders[16], (rendered{501, 0, 0, 32}));
    for (int stamp : t.block_stamps) EXPECT_EQ(stamp, 0);

    // The first update already took one of the 96 ring cells, so 95 frames remain.
    for (int frame = 1; frame < 6 * 16; ++frame) {
        std::size_t before = renders.size();
        update_terrain_textures(g, record);
        ASSERT_EQ(renders.size(), before + 1) << "frame " << frame;
    }
    // Counting goes on from index 16, after the blocks. With every window at the corner, slot (k,
    // l) holds cell (l, k): at level 5, slot (1, 2) starts at tile (64, 32).
    for (int level = 5, e = 16; level >= 0; --level)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l, ++e)
                EXPECT_EQ(renders[e], (rendered{g.ring_textures[level][k][l], l << level, k << level, 1 << level}))
                    << "level " << level << " slot " << k << "," << l;
    update_terrain_textures(g, record);
    EXPECT_EQ(renders.size(), 17u + 95u);
}

TEST_F(schedule, WithoutRingLevelsOnlyBlocksAreRendered) {
    // One past the coarsest level, 5, so no ring level is in use. The second update shows that
    // nothing was left waiting.
    terrain_first_ring_level = 6;
    update_terrain_textures(g, record);
    update_terrain_textures(g, record);
    EXPECT_EQ(renders.size(), 16u);
}

TEST_F(schedule, EnteringCellsComeBeforeDirtyOnesAndStayingCellsKeepTheirTextures) {
    // Camera cell 22 -> 24 moves only the level-0 window, by one column.
    look_at(22.5f, 40.5f);
    settle();
    ASSERT_EQ(g.ring_texture_ready[0][0][0], 1);
    ring_texture_ids ids;
    // Taken before the camera moves, because the ids change slots when the window shifts.
    std::memcpy(ids, g.ring_textures, sizeof ids);
    int wx = ring_window_origin(8, 0, 22), wz = ring_window_origin(8, 0, 40);
    g.frame_stamp = 7;
    // Sample 300 lies in block 2 of each axis (256..384), hence index 2 * 4 + 2 = 10. The widest
    // ring window ends at sample 256, so no ring slot is stamped.
    stamp_ground_textures(g, 300, 300, 300, 300);  // block (2, 2) only
    ASSERT_EQ(t.block_stamps[10], 7);

    renders.clear();
    look_at(24.5f, 40.5f);
    ASSERT_EQ(ring_window_origin(8, 0, 24), wx + 1);
    for (int frame = 0; frame < 5; ++frame) update_terrain_textures(g, record);
    ASSERT_EQ(renders.size(), 5u);
    // The window moves from columns 9..12 to 10..13. Column 13 enters and takes over the textures
    // of column 9, which left; the dirty block has to wait for these four cells.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(renders[k], (rendered{ids[0][k][0], wx + 4, wz + k, 1})) << "row " << k;
    EXPECT_EQ(renders[4], (rendered{1010, 128, 128, 64}));
    for (int level = 0; level < terrain_ring_levels; ++level)
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 4; ++l) {
                // At level 0 the ids turn by one slot: slot 0 now has the texture of old slot 1,
                // and slot 3 reuses that of old slot 0. The three staying columns need no new
                // render.
                unsigned int expected = level == 0 ? ids[0][k][(l + 1) & 3] : ids[level][k][l];
                EXPECT_EQ(g.ring_textures[level][k][l], expected) << level << " " << k << " " << l;
            }
    update_terrain_textures(g, record);
    EXPECT_EQ(renders.size(), 5u);
}

TEST_F(schedule, TheOldestStampIsServedFirstAndRestampingKeepsIt) {
    look_at(0.0f, 0.0f);
    settle();
    renders.clear();
    g.frame_stamp = 5;
    stamp_ground_textures(g, 400, 400, 400, 400);  // block (3, 3)
    g.frame_stamp = 6;
    stamp_ground_textures(g, 10, 10, 10, 10);  // block 0 and ring slots at the corner
    stamp_ground_textures(g, 400, 400, 400, 400);  // already dirty: keeps 5
    // Had the second stamping replaced 5 by 6, this block would lose its place ahead of the
    // textures around sample 10.
    EXPECT_EQ(t.block_stamps[15], 5);
    update_terrain_textures(g, record);
    ASSERT_EQ(renders.size(), 1u);
    EXPECT_EQ(renders[0], (rendered{1015, 192, 192, 64}));
    // Then stamp 6: the ring slots over sample 10, finest level first, then
    // block 0.
    settle();
    // Sample 10 is past the level-0 window, which ends at sample 8, so the list starts at level 1.
    // Its cells are 4 samples wide there: cell 2 covers 8..12 and starts at tile 4. Among equal
    // stamps the finest level goes first, unlike entering cells.
    const std::vector<rendered> expected{
        {g.ring_textures[1][2][2], 4, 4, 2}, {g.ring_textures[2][1][1], 4, 4, 4}, {g.ring_textures[3][0][0], 0, 0, 8},
        {g.ring_textures[4][0][0], 0, 0, 16}, {g.ring_textures[5][0][0], 0, 0, 32}, {1000, 0, 0, 64},
    };
    EXPECT_EQ(std::vector<rendered>(renders.begin() + 1, renders.end()), expected);
}

TEST_F(schedule, TheFirstRunDecidesTheLargeQuadWorkaroundFromTheRenderer) {
    struct expectation {
        std::string renderer;
        int workaround;
    };
    const expectation cases[] = {
        {std::string("Vendor ") + large_quad_renderer + " rev 3", 1},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0},
    };
    std::string log = make_scratch_dir("ground-schedule-log") + "/log.txt";
    for (const expectation& e : cases) {
        // The decision and the log settings are state of the whole process, so each case runs in a
        // child and leaves the other tests alone.
        child_result r = run_in_child([&] {
            // Cleared so that log settings inherited from the environment play no part.
            unsetenv("KEVO_LOGFILE");
            unsetenv("KEVO_LOGFILE_FLAGS");
            kevo_log("KEVO_LOGFILE=%s", log.c_str());
            large_quad_workaround = -1;  // as at start-up, whatever earlier tests ran
            gl_renderer = e.renderer.c_str();
            update_terrain_textures(g, record);
            gl_renderer = large_quad_renderer;  // later runs keep the first decision
            update_terrain_textures(g, record);
            // The exit status carries the result back, as the parent cannot see the child's
            // globals. The log file is read afterwards for the message.
            std::exit(large_quad_workaround == e.workaround ? 0 : 3);
        });
        EXPECT_EQ(r.exit_status, 0) << e.renderer;
        std::string logged = read_whole_file(log);
        EXPECT_EQ(logged.find("Working around large quad driver bug\n") != std::string::npos, e.workaround == 1)
            << logged;
    }
}

}  // namespace
