// Terrain brushes on small in-memory fields: heights at the centre and the
// rim, strokes over the field's edge, the edit lock, and the per-frame
// upkeep that runs the error pass on a budget.
#include "support/small_terrain.h"
#include "track/terrain_brushes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

float flat(int, int) { return 0.0f; }

// The brush weight at u = distance / radius.
float fade(float u) { return 2.0f * u * u * u - 3.0f * u * u + 1.0f; }

// Order 3: 17 x 17 samples two units apart, with one low-detail region so
// that dirty flags can be seen.
struct brush_field {
    small_terrain t{3, 2.0f, flat};
    terrain& g = t.ground();
    unsigned char region_dirty = 0;
    brush_field() {
        g.render_method = 2;
        g.low_detail_per_side = 1;
        g.low_detail_dirty_bits = &region_dirty;
    }
    float total() const { return std::accumulate(t.heights.begin(), t.heights.end(), 0.0f); }
};

TEST(terrain_brushes, raise_fades_from_centre_to_rim) {
    brush_field f;
    // Centre on sample (8, 8), radius 4 samples.
    float sum = raise_terrain(f.g, 16.0f, 16.0f, 8.0f, 1.0f);
    EXPECT_EQ(f.t.height(8, 8), 1.0f);
    EXPECT_EQ(f.t.height(10, 8), 0.5f);  // halfway out
    EXPECT_EQ(f.t.height(8, 6), 0.5f);
    EXPECT_EQ(f.t.height(12, 8), 0.0f);  // on the rim
    EXPECT_EQ(f.t.height(8, 4), 0.0f);
    EXPECT_EQ(f.t.height(11, 11), 0.0f);  // beyond it
    EXPECT_NEAR(sum, f.total(), 1e-5f);
    EXPECT_EQ(f.g.height_generation, 2);
    EXPECT_EQ(f.region_dirty, 1);
}

TEST(terrain_brushes, lowering_mirrors_raising) {
    brush_field up, down;
    float raised = raise_terrain(up.g, 15.0f, 17.0f, 7.0f, 0.75f);
    float lowered = raise_terrain(down.g, 15.0f, 17.0f, 7.0f, -0.75f);
    EXPECT_EQ(raised, -lowered);
    for (std::size_t k = 0; k < up.t.heights.size(); ++k) EXPECT_EQ(up.t.heights[k], -down.t.heights[k]);
}

TEST(terrain_brushes, strokes_over_the_edge_change_only_the_field) {
    struct stroke_case {
        float x, z;
        int column, row;  // a field sample with its expected height
        float expected;
    };
    const stroke_case cases[] = {
        {0.0f, 0.0f, 0, 0, 1.0f},                   // centred on the corner sample
        {-2.0f, 16.0f, 0, 8, fade(0.25f)},          // one sample off the left edge
        {32.0f, 34.0f, 16, 16, fade(0.25f)},        // one sample below the last row
        {40.0f, 16.0f, 16, 8, 0.0f},                // rim just reaches the field
    };
    for (const stroke_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "brush at " << c.x << ", " << c.z);
        brush_field f;
        float sum = raise_terrain(f.g, c.x, c.z, 8.0f, 1.0f);
        EXPECT_FLOAT_EQ(f.t.height(c.column, c.row), c.expected);
        // The off-field part of the footprint still counts.
        EXPECT_GT(sum, f.total() + 0.5f);
        EXPECT_EQ(f.region_dirty, 1);
    }
}

TEST(terrain_brushes, volume_adds_the_amount_inside_the_field) {
    brush_field f;
    add_terrain_volume(f.g, 15.0f, 17.0f, 9.0f, 10.0f);
    EXPECT_NEAR(f.total(), 10.0f, 1e-4f);
    EXPECT_GT(f.t.height(7, 8), f.t.height(5, 8));
    EXPECT_EQ(f.g.height_generation, 2);
}

TEST(terrain_brushes, volume_of_a_tiny_brush_is_not_normalised) {
    brush_field f;
    // Centre 0.1 samples off (8, 8) on both axes, radius 0.3 samples: only
    // that sample has weight, and it is below 1.
    add_terrain_volume(f.g, 16.2f, 16.2f, 0.6f, 10.0f);
    float u = std::sqrt(0.1f * 0.1f + 0.1f * 0.1f) / 0.3f;
    EXPECT_NEAR(f.t.height(8, 8), 10.0f * fade(u), 1e-3f);
    EXPECT_NEAR(f.total(), f.t.height(8, 8), 1e-6f);
    EXPECT_LT(f.total(), 10.0f);
}

TEST(terrain_brushes, zero_strokes_do_nothing) {
    brush_field f;
    EXPECT_EQ(raise_terrain(f.g, 16.0f, 16.0f, 8.0f, 0.0f), 0.0f);
    add_terrain_volume(f.g, 16.0f, 16.0f, 8.0f, 0.0f);
    EXPECT_EQ(f.total(), 0.0f);
    EXPECT_EQ(f.g.height_generation, 1);
    EXPECT_EQ(f.region_dirty, 0);
}

TEST(terrain_brushes, edit_lock_keeps_heights_but_flags_the_stroke) {
    for (int brush = 0; brush < 2; ++brush) {
        SCOPED_TRACE(brush ? "volume" : "raise");
        brush_field f;
        f.g.edit_lock = 1;
        if (brush)
            add_terrain_volume(f.g, 16.0f, 16.0f, 8.0f, 5.0f);
        else
            EXPECT_GT(raise_terrain(f.g, 16.0f, 16.0f, 8.0f, 1.0f), 0.0f);
        EXPECT_EQ(f.total(), 0.0f);
        EXPECT_EQ(f.g.modified_flags, 0);
        EXPECT_EQ(f.region_dirty, 1);
        EXPECT_EQ(f.g.height_generation, 2);
    }
}

// Order 5 with rough ground: one frame's budget cannot finish the error
// pass over its 1365 nodes.
float bumps(int column, int row) {
    return std::sin(0.7f * static_cast<float>(column)) * std::cos(0.45f * static_cast<float>(row)) * 3.0f;
}

TEST(terrain_upkeep, frame_budget_stops_and_resumes_the_error_pass) {
    small_terrain framed{5, 1.0f, bumps}, whole{5, 1.0f, bumps};
    for (small_terrain* t : {&framed, &whole}) {
        update_terrain_full(t->ground());
        raise_terrain(t->ground(), 20.0f, 30.0f, 6.0f, 2.5f);
    }
    update_terrain_full(whole.ground());
    EXPECT_EQ(whole.ground().lod_generation, whole.ground().height_generation);
    EXPECT_EQ(whole.ground().camera_cell_x, terrain_no_camera_cell);

    terrain& g = framed.ground();
    g.camera_cell_x = 12;
    int frames = 0;
    while (g.lod_generation != g.height_generation && frames < 1000) {
        update_terrain(g);
        ++frames;
    }
    EXPECT_GT(frames, 1);
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(g.camera_cell_x, 12);
    int nodes = terrain_node_count(5);
    std::vector<float> resumed(g.lod_errors, g.lod_errors + nodes);
    std::vector<float> at_once(whole.ground().lod_errors, whole.ground().lod_errors + nodes);
    EXPECT_EQ(resumed, at_once);
}

// Radii and centres from track data can be absurd: a radius beyond the field
// covers every sample once, and none of them may overflow a cell index or
// make the footprint endless.
TEST(terrain_brushes, absurd_radii_and_centres_stay_within_bounds) {
    struct absurd_case {
        const char* name;
        float x, z, radius;
        float centre_height;  // at sample (8, 8)
        float corner_height;  // at sample (0, 0)
    };
    const float huge = 1.0e30f, nan = std::nanf("");
    for (absurd_case c : {absurd_case{"radius beyond the field", 16.0f, 16.0f, huge, 1.0f, 1.0f},
                          absurd_case{"radius beyond float", 16.0f, 16.0f, huge * huge, 1.0f, 1.0f},
                          absurd_case{"radius not a number", 16.0f, 16.0f, nan, 0.0f, 0.0f},
                          absurd_case{"centre far outside", -huge, huge, 8.0f, 0.0f, 0.0f},
                          absurd_case{"centre not a number", nan, 16.0f, 8.0f, 0.0f, 0.0f}}) {
        brush_field f;
        raise_terrain(f.g, c.x, c.z, c.radius, 1.0f);
        EXPECT_EQ(f.t.height(8, 8), c.centre_height) << c.name;
        EXPECT_EQ(f.t.height(0, 0), c.corner_height) << c.name;
        brush_field v;
        add_terrain_volume(v.g, c.x, c.z, c.radius, 5.0f);
        EXPECT_EQ(v.g.height_generation, 2) << c.name;
    }
}

}  // namespace
