// The billboard pass's ordering: depth keys and the byte radix sort.
#include "present/scene.h"

#include "track/billboards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Tests the two halves of the billboard pass's ordering: turning a distance into a key, and
// sorting an index list by those keys. The expected keys are the distance times 1024, floored,
// plus 16777216, which keeps moderate negative distances positive, so an unsigned comparison still
// orders them correctly.
TEST(BillboardKeys, FollowTheDistanceInSteps) {
    EXPECT_EQ(billboard_depth_key(0), 16777216);
    EXPECT_EQ(billboard_depth_key(1), 16777216 + 1024);
    // -0.0001 * 1024 is about -0.1, which floors to -1. Truncation would give the same key as
    // distance 0.
    EXPECT_EQ(billboard_depth_key(-0.0001f), 16777215) << "floored";
    EXPECT_LT(billboard_depth_key(-100), billboard_depth_key(-99.999f));
}

TEST(BillboardSort, AscendingAndStableOverEveryByte) {
    std::mt19937 random(7);
    std::vector<billboard> boards(500);
    for (size_t i = 0; i < boards.size(); ++i)
        boards[i].sort_key = billboard_depth_key(float(int(random() % 40000) - 20000) / 8.0f);
    boards[10].sort_key = boards[20].sort_key = boards[30].sort_key;  // ties keep their order
    std::vector<int> list(boards.size()), scratch(boards.size());
    // Starting from descending indices puts 30 before 20 before 10, so the tied boards must keep
    // list order, not index order.
    for (size_t i = 0; i < list.size(); ++i) list[i] = int(list.size() - 1 - i);
    std::vector<int> want = list;
    std::stable_sort(want.begin(), want.end(),
                     [&](int a, int b) { return unsigned(boards[a].sort_key) < unsigned(boards[b].sort_key); });
    sort_billboard_list(list.data(), scratch.data(), int(list.size()), boards.data());
    EXPECT_EQ(list, want);
    sort_billboard_list(list.data(), scratch.data(), 0, boards.data());  // nothing to sort
}

}  // namespace
