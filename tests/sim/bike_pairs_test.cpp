// The near bike pairs of a tick against the full pair loop: bikes packed
// close, strung out along x, stacked at one x, and one thrown to a point
// that is not finite: the sweep's pairs are in the full loop's order, each
// once, and hold every pair whose reaches overlap.
#include "sim/bike_collisions.h"
#include "support/race_harness.h"
#include "support/support.h"
#include "tools/default_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

const bool shapes_written = [] {
    scratch_search_folders folders = use_scratch_search_folders("bike-pairs");
    for (const char* name : fixed_shape_files) write_whole_file(folders.data + (name + 1), default_shape_text(name + 1));
    return true;
}();

// The pairs of the full loop whose frames lie closer than their two reaches.
std::vector<std::pair<int, int>> full_loop_pairs(const std::vector<bike*>& list, const std::vector<float>& reaches) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < int(list.size()); ++i)
        for (int j = i + 1; j < int(list.size()); ++j) {
            const dReal* p = dBodyGetPosition(list[std::size_t(i)]->bodies[frame_body]);
            const dReal* q = dBodyGetPosition(list[std::size_t(j)]->bodies[frame_body]);
            double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
            double reach = double(reaches[std::size_t(i)]) + reaches[std::size_t(j)];
            if (!(d2 >= reach * reach)) pairs.emplace_back(i, j);
        }
    return pairs;
}

struct placing {
    const char* name;
    float x_spread, z_spread;  // ft around the middle
    bool one_not_finite;
};

TEST(BikePairs, TheSweepKeepsEveryPairOfTheFullLoopThatIsNotApart) {
    ASSERT_TRUE(shapes_written);
    const placing placings[] = {
        {"packed", 6, 6, false},
        {"strung out along x", 120, 1, false},
        {"stacked at one x", 0, 40, false},
        {"one thrown to no finite point", 8, 8, true},
    };
    for (const placing& p : placings) {
        SCOPED_TRACE(p.name);
        race_harness race(6, 2.0f, flat_height(0));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
        for (int i = 0; i < 24; ++i)
            race.add_bike(i % 2 ? "450trf(2017)" : "vr250f(2017)", 64 + p.x_spread * unit(random),
                          64 + p.z_spread * unit(random), float(i));
        if (p.one_not_finite)
            dBodySetPosition(race.bikes[5]->bodies[frame_body], std::numeric_limits<double>::quiet_NaN(), 1, 64);
        std::vector<float> reaches;
        for (bike* b : race.bikes) reaches.push_back(get_bike_reach(*b));
        std::vector<std::pair<int, int>> pairs;
        find_near_bike_pairs(race.bikes, reaches, pairs);
        const std::vector<std::pair<int, int>> expected = full_loop_pairs(race.bikes, reaches);
        for (std::size_t k = 1; k < pairs.size(); ++k) EXPECT_LT(pairs[k - 1], pairs[k]) << k;
        std::vector<std::pair<int, int>> missing;
        std::set_difference(expected.begin(), expected.end(), pairs.begin(), pairs.end(), std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << missing.size() << " pairs left out, the first " << missing[0].first << ", "
                                     << missing[0].second;
        EXPECT_FALSE(expected.empty());
    }
}

}  // namespace

namespace {

// Strung out along x, the sweep leaves out most of the pairs.
TEST(BikePairs, BikesFarApartAlongXAreNotPaired) {
    race_harness race(6, 2.0f, flat_height(0));
    for (int i = 0; i < 10; ++i) race.add_bike("vr250f(2017)", 10 + 12 * float(i), 64);
    std::vector<float> reaches;
    for (bike* b : race.bikes) reaches.push_back(get_bike_reach(*b));
    std::vector<std::pair<int, int>> pairs;
    find_near_bike_pairs(race.bikes, reaches, pairs);
    EXPECT_TRUE(pairs.empty()) << pairs.size();
}

}  // namespace
