// Tile painting without a display: the transition each neighbour of a
// painted tile takes for a table of neighbourhoods, neighbours already
// fitting, missing transitions, variants, the map's edge and the edit lock.
#include "editor/tile_painting.h"
#include "editor_session.h"
#include "track/terrain.h"
#include "track/tile_types.h"

#include <gtest/gtest.h>

#include <bitset>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int grass = 0, mud = 1, sand = 2;

int code(int a, int b, int mask) { return a << 16 | b << 8 | mask; }

// "mud-grass-" and the mask's four corner digits: grass at the set corners.
std::string grass_over_mud(int mask) { return "mud-grass-" + std::bitset<4>(unsigned(mask)).to_string(); }

struct TilePainting : ::testing::Test {
    editor_session e;  // order 3: 8 x 8 tiles of 16 units
    std::vector<unsigned char> tiles = std::vector<unsigned char>(64, mud);
    std::vector<std::string> names = {"grass", "mud", "sand"};

    void SetUp() override {
        terrain& g = e.ground();
        g.tile_map = tiles.data();
        // Plain grass, mud and sand, then grass-over-mud transitions for
        // every mask but 5, their codes read from their names as a track's
        // tiles are.
        for (int mask : {1, 2, 3, 4, 8, 10, 12}) names.push_back(grass_over_mud(mask));
        std::vector<const char*> base(names.size());
        for (size_t k = 0; k < names.size(); ++k) base[k] = names[k].c_str();
        for (size_t k = 0; k < names.size(); ++k) {
            const int parsed = parse_tile_transition(base[k], base);
            g.tile_transitions[k] = parsed == -1 ? code(int(k), int(k), 0) : parsed;
        }
        g.tile_count = int(names.size());
        panel_tile.value = grass;
        select_editor_mode(mode_tilemap_edit);
    }
    void TearDown() override { e.ground().tile_map = nullptr; }
    int tile(int tx, int tz) { return tiles[tz * 8 + tx]; }
    // A click on the centre of tile (tx, tz) that reaches only that centre.
    void click(int tx, int tz) {
        const float x = float(2 * tx + 1) * 8, z = float(2 * tz + 1) * 8;
        paint_tiles(x, z, x, z, 1);
    }
    int type_of(int mask) {
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k] == grass_over_mud(mask)) return int(k);
        return -1;
    }
};

TEST_F(TilePainting, EachNeighbourTakesTheTransitionThatFitsItsTouchingCorners) {
    click(3, 3);
    EXPECT_EQ(tile(3, 3), grass);
    struct row {
        int dx, dz, mask;
    } rows[] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {1, 0, 10}, {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
    for (const row& r : rows) EXPECT_EQ(tile(3 + r.dx, 3 + r.dz), type_of(r.mask)) << r.dx << "," << r.dz;
    // No grass-over-mud tile with mask 5: the left neighbour stays mud.
    EXPECT_EQ(tile(2, 3), mud);
    EXPECT_EQ(e.ground().modified_flags, 7);
    // Tiles further away are untouched.
    EXPECT_EQ(tile(5, 3), mud);
    EXPECT_EQ(tile(3, 5), mud);
}

TEST_F(TilePainting, TwoPaintedTilesSideBySideJoinTheirTransitions) {
    click(3, 3);
    click(4, 3);
    EXPECT_EQ(tile(3, 3), grass);
    EXPECT_EQ(tile(4, 3), grass);
    // Above the pair: the corners over both painted tiles, mask 3 each.
    EXPECT_EQ(tile(3, 2), type_of(3));
    EXPECT_EQ(tile(4, 2), type_of(3));
    EXPECT_EQ(tile(5, 2), type_of(2));
    EXPECT_EQ(tile(5, 3), type_of(10));
    // The first tile's right neighbour was painted over, not refitted.
    EXPECT_EQ(tile(2, 4), type_of(4));
}

TEST_F(TilePainting, ANeighbourShowingThePaintedGroundAlreadyIsLeftAlone) {
    tiles[3 * 8 + 4] = sand;
    // A grass tile's variant that is not the first of its code.
    e.ground().tile_transitions[e.ground().tile_count] = code(grass, grass, 0);
    const int variant = e.ground().tile_count++;
    tiles[2 * 8 + 3] = static_cast<unsigned char>(variant);
    tiles[4 * 8 + 2] = grass;
    click(3, 3);
    EXPECT_EQ(tile(3, 2), variant);
    EXPECT_EQ(tile(2, 4), grass);
    // No grass-over-sand transition: sand stays.
    EXPECT_EQ(tile(4, 3), sand);
    // Mud painted among mud: its neighbours already fit.
    panel_tile.value = mud;
    click(5, 5);
    EXPECT_EQ(tile(5, 5), mud);
    EXPECT_EQ(tile(4, 4), type_of(8));
}

TEST_F(TilePainting, VariantsSpreadAtRandom) {
    terrain& g = e.ground();
    for (int k = 0; k < 2; ++k) g.tile_transitions[g.tile_count++] = code(grass, grass, 0);
    std::set<int> seen;
    for (int k = 0; k < 40; ++k) {
        paint_tiles(0, 0, 128, 128, 200);
        for (unsigned char t : tiles) seen.insert(t);
    }
    EXPECT_EQ(seen, (std::set<int>{grass, g.tile_count - 2, g.tile_count - 1}));
}

TEST_F(TilePainting, TheEdgeAndTheEditLock) {
    // A stroke along the lower z edge paints the edge row only.
    paint_tiles(8, 8, 120, 8, 1);
    for (int tx = 0; tx < 8; ++tx) EXPECT_EQ(tile(tx, 0), grass) << tx;
    EXPECT_EQ(tile(3, 1), type_of(12));
    tiles.assign(64, mud);
    e.ground().modified_flags = 0;
    e.ground().edit_lock = 1;
    click(3, 3);
    EXPECT_EQ(tiles, std::vector<unsigned char>(64, mud));
    EXPECT_EQ(e.ground().modified_flags, 0);
    e.ground().edit_lock = 0;
}

}  // namespace
