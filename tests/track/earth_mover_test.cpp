// The earth-mover: its bodies and drive, the blade state, and the blade's
// work on a flat field: a cut that fits the blade, the pushed dirt that
// keeps the volume, the fill, the smoothing, and the painted tiles.
#include "game/globals.h"
#include "support/bike_world.h"
#include "support/small_terrain.h"
#include "track/earth_mover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

struct EarthMover : bike_world_fixture {
    // 64 x 64 tiles, one foot between samples, flat at height 10.
    small_terrain field{6, 1.0f, [](int, int) { return 10.0f; }};
    std::vector<unsigned char> tiles = std::vector<unsigned char>(64 * 64, 1);
    terrain saved;

    void SetUp() override {
        bike_world_fixture::SetUp();
        ode_world = world;
        contact_group = dJointGroupCreate(0);
        terrain& g = field.ground();
        g.tile_map = tiles.data();
        g.tile_count = 2;
        g.tile_transitions[0] = 0;
        g.tile_transitions[1] = 1 << 16 | 1 << 8;
        std::swap(saved, *current_terrain);
        std::swap(*current_terrain, g);
    }
    void TearDown() override {
        std::swap(*current_terrain, field.ground());
        std::swap(saved, *current_terrain);
        dJointGroupDestroy(contact_group);
        contact_group = nullptr;
        ode_world = nullptr;
        bike_world_fixture::TearDown();
    }
    double total_height() const {
        const terrain& g = *current_terrain;
        return std::accumulate(g.heights, g.heights + g.grid_size * g.grid_size, 0.0);
    }
};

// Blade from (20, y, 30) to (40, y, 30): along x, at height y.
void blade(float y, int mode) {
    const float a[3] = {20.0f, y, 30.0f}, b[3] = {40.0f, y, 30.0f};
    work_dozer_blade(*current_terrain, a, b, mode);
}

TEST_F(EarthMover, ACutFitsTheBlade) {
    const double before = total_height();
    blade(9.5f, dozer_cut);  // half a foot into the ground
    const terrain& g = *current_terrain;
    double removed = 0.0;
    for (int row = 0; row < g.grid_size; ++row)
        for (int column = 0; column < g.grid_size; ++column) {
            const float h = g.heights[row * g.grid_size + column];
            // The lower surface of a cylinder of radius 2 along the blade,
            // measured from the ground less 2: cut where it lies above.
            const float along = std::clamp(static_cast<float>(column), 20.0f, 40.0f) - column;
            const float r2 = along * along + (row - 30.0f) * (row - 30.0f);
            float expected = 10.0f;
            if (r2 < 4.0f) expected = 10.0f - std::max(0.0f, std::sqrt(4.0f - r2) - (9.5f - 8.0f));
            ASSERT_FLOAT_EQ(h, expected) << column << "," << row;
            removed += 10.0 - h;
        }
    EXPECT_GT(removed, 15.0);
    EXPECT_NEAR(before - total_height(), removed, 1e-3);
    EXPECT_EQ(tiles[15 * 64 + 15], 0);  // under the blade's middle: painted
    EXPECT_EQ(tiles[5 * 64 + 5], 1);
    EXPECT_EQ(g.height_generation, 2);
}

TEST_F(EarthMover, APushedCutKeepsTheVolume) {
    const double before = total_height();
    blade(9.5f, dozer_cut_and_push);
    EXPECT_LT(current_terrain->heights[30 * current_terrain->grid_size + 30], 10.0f);
    EXPECT_NEAR(total_height(), before, 1e-2);
}

TEST_F(EarthMover, ABladeAboveTheGroundCutsNothingButFillsUpToItself) {
    const double before = total_height();
    blade(12.0f, dozer_cut);
    EXPECT_EQ(total_height(), before);
    EXPECT_EQ(current_terrain->height_generation, 1);
    blade(10.25f, dozer_fill);
    EXPECT_GT(total_height(), before);
}

TEST_F(EarthMover, TheDozerDrivesAndItsBladeDigsAtTheFront) {
    dozer* d = create_dozer();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->blade_state, 0.5f);
    const dReal* wheel = dBodyGetPosition(d->wheels[7]);
    EXPECT_EQ(wheel[0], 5.0);
    EXPECT_FLOAT_EQ(static_cast<float>(wheel[2]), 5.0f);
    move_dozer(*d, 30, 9.9f, 40);  // the wheels a tenth of a foot into the ground
    EXPECT_FLOAT_EQ(static_cast<float>(dBodyGetPosition(get_dozer_chassis(*d))[1]), 11.9f);
    // Blade tilted down: its middle 7 feet ahead, below the ground.
    d->blade_state = -0.2f;
    set_dozer_input_c(*d, dozer_cut);
    const double before = total_height();
    run_dozer_blade(*d);
    EXPECT_LT(total_height(), before);
    const terrain& g = *current_terrain;
    EXPECT_LT(g.heights[33 * g.grid_size + 30], 10.0f);  // ahead, toward -z
    EXPECT_EQ(g.heights[47 * g.grid_size + 30], 10.0f);  // behind
    // The wheels stand on the ground: each has its contact joint.
    EXPECT_EQ(dBodyGetNumJoints(d->wheels[0]), 2);

    drive_dozer(*d, 3.0f);
    set_dozer_turn(*d, 1.0f);
    drive_dozer(*d, 3.0f);
    EXPECT_EQ(dJointGetHingeParam(d->hinges[0], dParamVel), 2.0);
    EXPECT_EQ(dJointGetHingeParam(d->hinges[1], dParamVel), 4.0);
    d->blade_state = 0.5f;
    set_dozer_input_a(*d, 0.25f);
    set_dozer_input_b(*d, 1.0f);
    update_dozer_throttle(*d);
    EXPECT_FLOAT_EQ(d->blade_state, 0.25f + static_cast<float>(time_step));
    reset_dozer(*d);
    EXPECT_EQ(dBodyGetPosition(d->chassis)[1], 2.0);
    EXPECT_EQ(d->input_c, 0);
    dJointGroupEmpty(contact_group);
    destroy_dozer(d);
}

TEST_F(EarthMover, PaintingJoinsTheNeighboursThroughTransitionTiles) {
    terrain& g = *current_terrain;
    // Types: 0 and 1 plain, 2 = 1 with its corner 1 of type 0.
    g.tile_count = 3;
    g.tile_transitions[2] = 1 << 16 | 0 << 8 | 1;
    paint_dozer_tile(g, 10, 10, 0);
    EXPECT_EQ(tiles[10 * 64 + 10], 0);
    EXPECT_EQ(tiles[9 * 64 + 9], 2);   // shares its corner 1
    EXPECT_EQ(tiles[9 * 64 + 10], 1);  // no type has two corners of 0
    paint_dozer_tile(g, 0, 0, 0);      // neighbours off the map are skipped
    EXPECT_EQ(tiles[0], 0);
}

}  // namespace
