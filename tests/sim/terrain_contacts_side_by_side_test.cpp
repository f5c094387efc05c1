// The terrain searches of many bikes run side by side on the worker pool
// find, bit for bit, what each bike's search finds alone, tick after tick of
// bikes riding over bumpy ground (the test tick itself searches on the
// pool). Also run under ThreadSanitizer.
#include "sim/terrain_collision.h"
#include "support/race_harness.h"
#include "support/support.h"
#include "tools/default_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Rides twelve bikes over a bumpy height field and, at intervals, searches for their terrain
// contacts twice from the same state: all together, then one bike at a time. The two results must
// match bit for bit. The shape files are written during static initialisation, and the test stops
// at once if that did not finish.
const bool shapes_written = [] {
    scratch_search_folders folders = use_scratch_search_folders("terrain-side-by-side");
    for (const char* name : fixed_shape_files) write_whole_file(folders.data + (name + 1), default_shape_text(name + 1));
    return true;
}();

// Compares bytes because == would call 0.0 and -0.0 equal and a NaN different from itself. Two
// misses match whatever their other fields hold, and members are compared one by one so that
// padding between them cannot matter.
bool same_bits(const terrain_hit& a, const terrain_hit& b) {
    if (a.found != b.found) return false;
    if (!a.found) return true;
    return std::memcmp(&a.point, &b.point, sizeof a.point) == 0 &&
           std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 && std::memcmp(&a.depth, &b.depth, sizeof a.depth) == 0;
}

TEST(TerrainContactsSideBySide, EachBikeFindsWhatItsSearchAloneFinds) {
    ASSERT_TRUE(shapes_written);
    race_harness race(7, 2.0f, [](int column, int row) {
        return 4 + 1.5f * std::sin(0.3f * float(column)) * std::cos(0.23f * float(row));
    });
    for (int i = 0; i < 12; ++i) {
        // Four columns by three rows, 9 apart: bike 5 stands at (109, 109).
        bike& b = race.add_bike(i % 2 ? "450trf(2017)" : "vr250f(2017)", 100 + 9 * float(i % 4), 100 + 9 * float(i / 4));
        set_setup_auto_shift(b, 1);
        set_rider_clutch(b, 1);
        set_rider_throttle(b, 0.5f);
    }
    std::vector<bike_terrain_contacts> together;
    int touching = 0;
    for (int round = 0; round < 6; ++round) {
        race.run(32);
        find_terrain_contacts_of(race.bikes, together);
        for (std::size_t i = 0; i < race.bikes.size(); ++i) {
            bike_terrain_contacts alone;
            find_bike_terrain_contacts(*race.bikes[i], alone);
            const bike_terrain_contacts& t = together[i];
            EXPECT_TRUE(same_bits(alone.front, t.front)) << "bike " << i;
            EXPECT_TRUE(same_bits(alone.rear, t.rear)) << "bike " << i;
            touching += alone.front.found + alone.rear.found;
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(alone.shape_posed[k], t.shape_posed[k]);
                // An assertion that ends the test, since the loop below indexes both lists by the
                // length of one.
                ASSERT_EQ(alone.shape_hits[k].size(), t.shape_hits[k].size());
                for (std::size_t s = 0; s < alone.shape_hits[k].size(); ++s)
                    EXPECT_TRUE(same_bits(alone.shape_hits[k][s], t.shape_hits[k][s])) << "bike " << i << " shape " << k;
            }
        }
    }
    // Two misses compare equal, so bikes in the air would prove little. Of 144 possible wheel
    // contacts (6 rounds, 12 bikes, 2 wheels) more than 72 must be real.
    EXPECT_GT(touching, 6 * 12) << "the wheels stood on the ground";
}

}  // namespace
