// The terrain brushes and Snap: the heights a Raise or Lower stroke gives
// (measured from the last checkpoint, so holding still does not pile up),
// the SubModes, a hard edge at Focus 1, Smooth, Smudge, the lock point's
// capsule, Snap on fine and coarse cells, the field's border and the edit
// lock.
#include "editor/undo_ring.h"
#include "editor_session.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The brush's weight at distance r, or -1 outside its outer radius.
float brush_weight(float r, float inner, float outer) {
    if (r >= outer) return -1;
    if (r < inner) return 1;
    const float u = (r - inner) / (outer - inner);
    return 2 * u * u * u - 3 * u * u + 1;
}

struct Brushes : ::testing::Test {
    editor_session e;
    float outer() const { return float(panel_radius.value) * world_units_per_pixel(); }
    float inner() const { return float(panel_radius.value * panel_focus.value) * world_units_per_pixel(); }

    // Every sample against base + amount x weight around the point (x, z).
    void expect_disc(const std::vector<float>& base, float x, float z, float amount) {
        int touched = 0;
        for (int row = 0; row < e.n(); ++row)
            for (int column = 0; column < e.n(); ++column) {
                const float r = std::hypot(float(column) * 8 - x, float(row) * 8 - z);
                const float w = brush_weight(r, inner(), outer());
                const float b = base[std::size_t(row) * std::size_t(e.n()) + std::size_t(column)];
                const float want = w < 0 ? b : b + amount * w;
                EXPECT_NEAR(e.height(column, row), want, 1e-5f) << column << "," << row;
                touched += w > 0 ? 1 : 0;
            }
        EXPECT_GT(touched, 4);
    }
};

TEST_F(Brushes, RaiseAndDigGiveTheBrushHeightsAndDoNotPileUp) {
    const std::vector<float> loaded = e.heights();
    e.point_at(64, 64);
    // Strength 3: 2^3 = 8 at the centre, two seconds held still.
    e.stroke(256);
    expect_disc(loaded, 64, 64, 8);
    EXPECT_STREQ(editor_message, "OK");  // the release took the checkpoint
    // The next stroke measures from the new checkpoint.
    const std::vector<float> raised = e.heights();
    e.stroke(256);
    EXPECT_FLOAT_EQ(e.height(8, 8), 26);
    expect_disc(raised, 64, 64, 8);

    select_editor_mode(mode_lower);
    panel_strength.value = 2;
    const std::vector<float> before_dig = e.heights();
    e.point_at(40, 72);
    e.stroke(40);
    expect_disc(before_dig, 40, 72, -4);
}

TEST_F(Brushes, TheBrushActsOnThePressAndEvery32Ticks) {
    e.point_at(64, 64);
    e.press();
    e.ticks(1);
    EXPECT_FLOAT_EQ(e.height(8, 8), 18);
    EXPECT_STREQ(editor_message, "Update needed!");
    EXPECT_EQ(editor_checkpoint_pending, 1);
    // Moved within the stroke: the capsule from the last point covers both.
    e.point_at(80, 64);
    e.ticks(31);
    EXPECT_FLOAT_EQ(e.height(10, 8), 10);
    e.ticks(1);
    EXPECT_FLOAT_EQ(e.height(10, 8), 18);
    EXPECT_FLOAT_EQ(e.height(9, 8), 18);
    e.release();
    EXPECT_LT(editor_lock_point[0], 0);
}

TEST_F(Brushes, SubModesHoldTheGroundOnOneSide) {
    struct {
        int mode, submode;
    } cases[] = {{mode_raise, submode_lower_only}, {mode_lower, submode_raise_only}};
    for (const auto& c : cases) {
        select_editor_mode(c.mode);
        panel_submode.current = c.submode;
        const std::vector<float> before = e.heights();
        e.point_at(64, 64);
        e.stroke(64);
        EXPECT_EQ(e.heights(), before) << c.mode;
    }
}

TEST_F(Brushes, FocusOneHasAHardEdge) {
    panel_focus.value = 1;
    e.point_at(64, 64);
    e.stroke(1);
    for (int row = 0; row < e.n(); ++row)
        for (int column = 0; column < e.n(); ++column) {
            const float r = std::hypot(float(column) * 8 - 64, float(row) * 8 - 64);
            EXPECT_FLOAT_EQ(e.height(column, row), r < outer() ? 18.0f : 10.0f) << column << "," << row;
        }
}

TEST_F(Brushes, TheLockPointMakesTheFirstApplicationASegment) {
    panel_focus.value = 1;
    e.point_at(16, 64);
    EXPECT_EQ(e.key('l'), 1);
    EXPECT_FLOAT_EQ(editor_lock_point[0], 16);
    e.point_at(112, 64);
    e.stroke(1);
    for (int column = 2; column <= 14; ++column) EXPECT_FLOAT_EQ(e.height(column, 8), 18) << column;
    EXPECT_FLOAT_EQ(e.height(8, 10), 10);  // 16 units off the segment
}

TEST(BrushesSmooth, SmoothPullsASpikeTowardItsDiscMean) {
    editor_session e(3, [](int column, int row) { return column == 8 && row == 8 ? 90.0f : 0.0f; });
    select_editor_mode(mode_smooth);
    panel_focus.value = 1;
    // Strength below 0: a kernel radius of 1, the sample and its two row
    // neighbours.
    panel_strength.value = -1;
    e.point_at(64, 64);
    e.stroke(1);
    EXPECT_FLOAT_EQ(e.height(8, 8), 30);
    EXPECT_FLOAT_EQ(e.height(7, 8), 30);
    EXPECT_FLOAT_EQ(e.height(8, 7), 0);  // a neighbour's row sees no spike
    // Strength 2: a disc of radius 4; the running sum along each row gives
    // what a fresh sum over the disc gives.
    panel_strength.value = 2;
    panel_radius.value = 128;
    const std::vector<float> backup = e.heights();
    e.stroke(1);
    const int hw[4] = {4, 3, 3, 2};  // floor(sqrt(16 - a^2))
    auto at = [&](int column, int row) {
        const int last = e.n() - 1;
        return backup[std::size_t(std::clamp(row, 0, last)) * std::size_t(e.n()) + std::size_t(std::clamp(column, 0, last))];
    };
    const float outer = float(panel_radius.value) * world_units_per_pixel();
    int smoothed = 0;
    for (int row = 0; row < e.n(); ++row)
        for (int column = 0; column < e.n(); ++column) {
            double sum = 0;
            int terms = 0;
            for (int a = -3; a <= 3; ++a)
                for (int d = -hw[std::abs(a)]; d <= hw[std::abs(a)]; ++d, ++terms) sum += at(column + d, row + a);
            const float mean = float(sum / terms), b = at(column, row);
            const bool inside = std::hypot(float(column) * 8 - 64, float(row) * 8 - 64) < outer;
            const float want = inside && std::fabs(mean - b) > 0 ? mean : b;
            EXPECT_NEAR(e.height(column, row), want, 1e-5f) << column << "," << row;
            smoothed += inside ? 1 : 0;
        }
    EXPECT_GT(smoothed, 30);
    EXPECT_NEAR(e.height(8, 8), 90.0f / 47, 1e-5f);
}

TEST(BrushesSmooth, SmoothAtTheBorderRepeatsTheEdgeSamples) {
    editor_session e(3, [](int column, int) { return float(column); });
    select_editor_mode(mode_smooth);
    panel_focus.value = 1;
    panel_strength.value = -1;
    e.point_at(0, 0);
    e.stroke(1);
    // Column 0 averages itself twice (the edge repeated) and column 1.
    EXPECT_FLOAT_EQ(e.height(0, 0), 1.0f / 3);
    EXPECT_FLOAT_EQ(e.height(1, 0), 1);
}

TEST_F(Brushes, SmudgeWithAStillPointerChangesNothing) {
    select_editor_mode(mode_smudge);
    const std::vector<float> before = e.heights();
    e.point_at(64, 64);
    e.stroke(100);
    EXPECT_EQ(e.heights(), before);
}

TEST(BrushesSmudge, SmudgeDragsTheGroundAlongTheStroke) {
    // A step at x = 64: high ground to the left.
    editor_session e(3, [](int column, int) { return column < 8 ? 20.0f : 0.0f; });
    select_editor_mode(mode_smudge);
    panel_focus.value = 1;
    panel_strength.value = 1;
    e.point_at(56, 64);
    e.press();
    e.point_at(72, 64);
    e.ticks(1);
    e.release();
    // The anchor trails one unit behind the pointer, toward x = 56: each
    // sample takes the mean of the ground behind it.
    // Strength 1: four terms half a spacing apart, t = 0, 4, 8, 12.
    EXPECT_FLOAT_EQ(e.height(9, 8), 2.5f);   // 0, 0, 0 and 10 (halfway down the step)
    EXPECT_FLOAT_EQ(e.height(8, 8), 12.5f);  // 0, 10, 20, 20
    EXPECT_FLOAT_EQ(e.height(10, 8), 0);
}

TEST(BrushesSnap, FineSnapPutsTheCellBackOnItsCheckpointHeights) {
    editor_session e;
    select_editor_mode(mode_snap);
    // Spacing 8, 2^Strength 4: level q = 0, the 2 x 2 samples at the pointer.
    panel_strength.value = 2;
    for (int row = 7; row <= 10; ++row)
        for (int column = 7; column <= 10; ++column) e.land.height(column, row) = 50;
    e.point_at(66, 66);
    e.stroke(1);
    for (int row = 7; row <= 10; ++row)
        for (int column = 7; column <= 10; ++column)
            EXPECT_FLOAT_EQ(e.height(column, row), row >= 8 && row <= 9 && column >= 8 && column <= 9 ? 10.0f : 50.0f)
                << column << "," << row;
}

TEST(BrushesSnap, CoarseSnapFlattensACellOntoThePlaneOfItsCorners) {
    editor_session e(3, [](int column, int row) { return float(2 * column + 3 * row); });
    select_editor_mode(mode_snap);
    panel_strength.value = 5;  // 32 = 8 x 2^2: cells of 4 samples
    const std::vector<float> plane = e.heights();
    for (int row = 5; row <= 7; ++row)
        for (int column = 5; column <= 7; ++column) e.land.height(column, row) = 100;
    editor_checkpoint_pending = 1;  // the press takes the bumped ground as its checkpoint
    e.point_at(50, 50);
    e.stroke(16);
    EXPECT_EQ(e.heights(), plane);
}

TEST_F(Brushes, UnderTheEditLockNothingChangesButTheMessage) {
    e.ground().edit_lock = 1;
    const std::vector<float> before = e.heights();
    e.point_at(64, 64);
    e.press();
    e.ticks(1);
    EXPECT_EQ(e.heights(), before);
    EXPECT_STREQ(editor_message, "Update needed!");
    e.release();
}

}  // namespace
