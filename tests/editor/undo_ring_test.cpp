// The undo ring: one level after loading, strokes undone exactly back to
// the loaded ground (heights and both colour maps), eight levels deep, a
// pending change checkpointed before it is undone, no redo, terrains
// without a second colour map, and the modified flags across undo.
#include "editor/undo_ring.h"
#include "editor_session.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct ground_copy {
    std::vector<float> heights;
    std::vector<unsigned char> shading, second;
};

ground_copy copy_of(editor_session& e) {
    const terrain& g = e.ground();
    const std::size_t samples = std::size_t(g.grid_size) * std::size_t(g.grid_size);
    ground_copy c{e.heights(), std::vector<unsigned char>(g.shading, g.shading + 3 * samples), {}};
    if (g.normal_light_map) c.second.assign(g.normal_light_map, g.normal_light_map + 3 * samples);
    return c;
}

void expect_same_ground(editor_session& e, const ground_copy& want, const char* what) {
    const ground_copy now = copy_of(e);
    EXPECT_EQ(now.heights, want.heights) << what;
    EXPECT_EQ(now.shading, want.shading) << what;
    EXPECT_EQ(now.second, want.second) << what;
    const std::size_t samples = want.heights.size();
    EXPECT_EQ(std::memcmp(editor_backup_heights, want.heights.data(), samples * sizeof(float)), 0) << what;
}

// Ground that shades differently wherever it is raised.
float rolling(int column, int row) { return float((column * 7 + row * 3) % 5); }

TEST(UndoRing, RightAfterLoadingThereIsNothingToUndo) {
    editor_session e;
    EXPECT_EQ(editor_undo_levels, 1);
    EXPECT_EQ(editor_undo_next, 1);
    EXPECT_EQ(e.ground().modified_flags, 0);
    const ground_copy loaded = copy_of(e);
    EXPECT_EQ(e.key(8), 1);
    EXPECT_STREQ(editor_message, "No more undo levels!");
    expect_same_ground(e, loaded, "after the refused undo");
}

TEST(UndoRing, UndoStepsBackEightLevelsExactly) {
    editor_session e(3, rolling);
    std::vector<ground_copy> states = {copy_of(e)};
    // Ten strokes in different places, each a checkpoint at its release.
    for (int k = 0; k < 10; ++k) {
        e.point_at(float(16 + 10 * k), float(24 + 7 * k));
        e.stroke(1);
        states.push_back(copy_of(e));
    }
    EXPECT_EQ(editor_undo_levels, 8);
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(e.key(8), 1);
        EXPECT_STREQ(editor_message, "Undo!");
        expect_same_ground(e, states[10 - k], "undo step");
    }
    e.key(8);
    EXPECT_STREQ(editor_message, "No more undo levels!");
    expect_same_ground(e, states[3], "after the refusal");
    // The track still counts as changed and unsaved.
    EXPECT_EQ(e.ground().modified_flags & 3, 3);
}

TEST(UndoRing, AStrokeUndoneGivesBackTheLoadedGroundAndThereIsNoRedo) {
    editor_session e(3, rolling);
    const ground_copy loaded = copy_of(e);
    e.point_at(64, 64);
    e.stroke(64);
    EXPECT_NE(copy_of(e).heights, loaded.heights);
    const int generation = e.ground().height_generation;
    e.key(8);
    EXPECT_STREQ(editor_message, "Undo!");
    expect_same_ground(e, loaded, "undone");
    EXPECT_GT(e.ground().height_generation, generation);
    e.key(8);
    EXPECT_STREQ(editor_message, "No more undo levels!");
    // A new stroke takes the slot the undone one held.
    e.point_at(32, 32);
    e.stroke(1);
    EXPECT_EQ(editor_undo_levels, 2);
    e.key(8);
    expect_same_ground(e, loaded, "the new stroke undone");
}

TEST(UndoRing, APendingChangeIsCheckpointedAndThenUndone) {
    editor_session e(3, rolling);
    const ground_copy loaded = copy_of(e);
    e.point_at(64, 64);
    e.press();
    e.ticks(1);
    // Still held: nothing checkpointed yet.
    EXPECT_EQ(editor_checkpoint_pending, 1);
    EXPECT_EQ(editor_undo_levels, 1);
    e.key(8);
    EXPECT_STREQ(editor_message, "Undo!");
    expect_same_ground(e, loaded, "pending change undone");
    e.release();
}

TEST(UndoRing, EditsFromElsewhereBecomeAPendingCheckpoint) {
    editor_session e(3, rolling);
    const ground_copy loaded = copy_of(e);
    set_terrain_height(e.ground(), 3, 3, 40);
    e.ticks(1);
    EXPECT_EQ(editor_checkpoint_pending, 1);
    EXPECT_STREQ(editor_message, "Update needed!");
    // 'u' takes the checkpoint; Backspace then undoes the edit.
    EXPECT_EQ(e.key('u'), 1);
    EXPECT_EQ(editor_undo_levels, 2);
    EXPECT_EQ(e.ground().modified_flags & 4, 0);
    e.key(8);
    expect_same_ground(e, loaded, "outside edit undone");
}

TEST(UndoRing, AGroundWithoutASecondColourMapKeepsNone) {
    editor_session e(3, rolling);
    free_editor();
    e.ground().normal_light_map = nullptr;
    e.ground().normal_dirty_bits = nullptr;
    init_editor(nullptr, &e.ground());
    for (const editor_undo_slot& slot : editor_undo_ring) {
        EXPECT_NE(slot.colour, nullptr);
        EXPECT_EQ(slot.colour2, nullptr);
    }
    const ground_copy loaded = copy_of(e);
    e.point_at(64, 64);
    e.stroke(1);
    e.key(8);
    expect_same_ground(e, loaded, "undone without a second map");
}

}  // namespace
