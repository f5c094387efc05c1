// Editor input without a display: the map coordinates of window pixels,
// the key messages, Tab, the zoom, strength and view keys, the digit keys
// and mode changes with their checkpoints, which keys each mode consumes,
// the panel under the pointer (background, buttons, a slider held and
// dragged), panning with the right button, the AI switch point rows, and
// billboard picks, copies and deletes.
#include "editor/undo_ring.h"
#include "editor_session.h"
#include "track/billboards.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The default session is 17 samples at spacing 8, so the terrain is 128 units wide and its middle,
// 64, is where the view starts.
TEST(EditorInput, TheWindowCentreShowsTheViewCentre) {
    editor_session e;
    EXPECT_FLOAT_EQ(editor_view_centre[0], 64);
    window_width = 601;  // halved in integers
    const float centre[2] = {300, 150};
    float m[2];
    convert_screen_to_map(m, centre);
    EXPECT_FLOAT_EQ(m[0], 64);
    EXPECT_FLOAT_EQ(m[1], 64);
    // Zoom 0: the window's height covers the whole terrain; y grows with z.
    panel_zoom.value = 0;
    float p[2] = {300, 300};
    // Input and output are the same array here, so the conversion has to cope with overwriting its
    // own source. Pixel row 300 is 150 below the centre, and 150 * 128 / 300 = 64 units on top of
    // 64 gives 128.
    convert_screen_to_map(p, p);
    EXPECT_FLOAT_EQ(p[1], 128);
    EXPECT_FLOAT_EQ(p[0], 64);
    EXPECT_FLOAT_EQ(handle_scale(), 1.28f);
    EXPECT_FLOAT_EQ(pick_radius(), 0.64f);
}

TEST(EditorInput, CharactersShowTheirCodeAndTabGoesOn) {
    editor_session e;
    // Tab is left unconsumed and, unlike the characters below, does not replace the message.
    EXPECT_EQ(handle_editor_key(9, 1), 0);
    EXPECT_STREQ(editor_message, "OK");
    EXPECT_EQ(e.key('a'), 0);
    EXPECT_STREQ(editor_message, "Pressed 0x61 ('a')");
    // Codes 1 and 200 get the hex form alone, without a quoted character.
    e.key(1);
    EXPECT_STREQ(editor_message, "Pressed 0x01");
    e.key(200);
    EXPECT_STREQ(editor_message, "Pressed 0xc8");
}

TEST(EditorInput, ZoomStrengthAndViewKeys) {
    editor_session e;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(e.key('='), 1);
    EXPECT_DOUBLE_EQ(panel_zoom.value, 11);  // past the slider's maximum
    // Going down, the key stops at the slider's lower end, however many presses are left over.
    for (int i = 0; i < 40; ++i) e.key('-');
    EXPECT_DOUBLE_EQ(panel_zoom.value, -3);
    // The arrow checks below need this zoom: it shows 64 of the 128 units, so one press moves the
    // centre by 16, to 80 and then to 48.
    panel_zoom.value = 1;
    panel_strength.value = 5;
    e.key(']');
    EXPECT_DOUBLE_EQ(panel_strength.value, 5);
    e.key('[');
    EXPECT_DOUBLE_EQ(panel_strength.value, 4.75);
    // Arrows move the view by a quarter of the visible extent (64).
    EXPECT_EQ(e.key(k_right), 1);
    EXPECT_FLOAT_EQ(editor_view_centre[0], 80);
    e.key(k_up);
    EXPECT_FLOAT_EQ(editor_view_centre[1], 48);
    // Only the press moves the view; the release is reported as not consumed.
    EXPECT_EQ(handle_editor_key(k_up, 0), 0);
    EXPECT_FLOAT_EQ(editor_view_centre[1], 48);
}

TEST(EditorInput, DigitsSelectModesAndAChangeTakesThePendingCheckpoint) {
    editor_session e;
    // The digits do not map straight onto mode numbers: '1' gives 2, '2' gives 4, and from there
    // they run on to 11 for '9'.
    const int wanted[9] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int d = 0; d < 9; ++d) {
        EXPECT_EQ(e.key('1' + d), 1);
        EXPECT_EQ(current_editor_mode, wanted[d]);
    }
    // The height is changed directly, without a stroke. The tick that follows is what marks a
    // checkpoint as pending.
    set_terrain_height(e.ground(), 2, 2, 30);
    e.ticks(1);
    EXPECT_EQ(editor_checkpoint_pending, 1);
    e.key('9');  // the same mode: no checkpoint
    EXPECT_EQ(editor_checkpoint_pending, 1);
    // Leaving mode 11 for mode 2 stores the pending edit, which clears the flag and leaves two
    // undo levels.
    e.key('1');
    EXPECT_EQ(editor_checkpoint_pending, 0);
    EXPECT_EQ(editor_undo_levels, 2);
    EXPECT_STREQ(editor_message, "OK");
}

TEST(EditorInput, ModeBoundKeysAreConsumedOnlyInTheirModes) {
    editor_session e;
    struct {
        int code, mode;
    } bound[] = {{'x', mode_billboards}, {127, mode_statues}, {'d', mode_decals}, {'X', mode_decals},
                 {'m', mode_decals},     {'M', mode_decals},  {'{', mode_decals}, {'}', mode_decals}};
    for (const auto& b : bound) {
        // Each round goes back to raise mode first, because the round before ended in the mode its
        // key is bound to.
        select_editor_mode(mode_raise);
        EXPECT_EQ(e.key(b.code), 0) << b.code;
        select_editor_mode(b.mode);
        EXPECT_EQ(e.key(b.code), 1) << b.code;
    }
    select_editor_mode(mode_raise);
    // 'p' comes last so that the message checked next is the one it leaves.
    for (int code : {int('i'), int('l'), int('u'), 8, int('f'), int('p')}) EXPECT_EQ(e.key(code), 1) << code;
    EXPECT_STREQ(editor_message, "Pov!");
    EXPECT_EQ(e.key('q'), 0);
    // 'l' only toggles the lock point where strokes use one.
    EXPECT_FLOAT_EQ(editor_lock_point[0], 64);
    // The 'l' in the loop above locked the point in raise mode. Snap mode leaves it alone, and in
    // tilemap editing the next 'l' releases it, which shows as a negative coordinate.
    select_editor_mode(mode_snap);
    e.key('l');
    EXPECT_FLOAT_EQ(editor_lock_point[0], 64);
    select_editor_mode(mode_tilemap_edit);
    e.key('l');
    EXPECT_LT(editor_lock_point[0], 0);
}

TEST(EditorInput, ThePanelTakesPressesAndKeysOverIt) {
    editor_session e;
    // Rectangles as a drawn frame leaves them.
    panel_background.rect = {0, 0, 90, 300};
    panel_mode_buttons[mode_smooth].rect = {4, 20, 90, 30};
    panel_zoom.rect = {4, 40, 90, 50};
    panel_zoom.bar_x0 = 50;
    panel_zoom.bar_x1 = 90;
    const std::vector<float> before = e.heights();

    mouse_x = 60, mouse_y = 200;
    EXPECT_EQ(e.key(k_click), 0);  // the background: the panel keeps it
    EXPECT_EQ(editor_row_under_mouse, row_background);
    // The held button is stored together with the row it went down on. Forty ticks of holding then
    // leave the terrain untouched, although the pointer also lies over the map.
    EXPECT_EQ(editor_buttons, editor_button_panel + row_background);
    e.ticks(40);
    e.release();
    EXPECT_EQ(e.heights(), before);
    // Over the map 's' saves the track; here the message stays at the plain key report.
    EXPECT_EQ(e.key('s'), 1);  // over the panel a key goes to the row
    EXPECT_STREQ(editor_message, "Pressed 0x73 ('s')");

    // This point lies inside both the background and the button, and the button wins. The mode
    // changes on the press, before the release.
    mouse_x = 30, mouse_y = 25;
    EXPECT_EQ(e.key(k_click), 0);
    EXPECT_EQ(current_editor_mode, mode_smooth);
    e.release();

    // A slider follows the pointer every tick while the button is held.
    mouse_x = 70, mouse_y = 45;
    e.press();
    EXPECT_DOUBLE_EQ(panel_zoom.value, 2.5);  // halfway along -3 .. 8, in steps of 0.125
    // 39 of the bar's 40 pixels give -3 + 11 * 39 / 40 = 7.725, so the value passes 7.5 whichever
    // way it is rounded to a step.
    mouse_x = 90 - 1;
    e.ticks(1);
    EXPECT_GT(panel_zoom.value, 7.5);
    e.release();
    mouse_x = 60;
    EXPECT_EQ(e.key(k_left), 1);
    // Over a row the release is consumed too, unlike an arrow's release over the map.
    EXPECT_EQ(handle_editor_key(k_left, 0), 1);
}

TEST(EditorInput, TheRightButtonDragsTheMap) {
    editor_session e;
    EXPECT_EQ(handle_editor_key(k_right_click, 1), 1);
    mouse_x += 30;
    mouse_y -= 15;
    e.ticks(1);
    const float k = world_units_per_pixel();
    // The map follows the pointer, so the centre moves the opposite way: at 64 / 300 units a
    // pixel, 30 pixels right take 6.4 off x and 15 pixels up add 3.2 to z.
    EXPECT_FLOAT_EQ(editor_view_centre[0], 64 - 30 * k);
    EXPECT_FLOAT_EQ(editor_view_centre[1], 64 + 15 * k);
    EXPECT_EQ(handle_editor_key(k_right_click, 0), 1);
    mouse_x += 30;
    e.ticks(1);
    EXPECT_FLOAT_EQ(editor_view_centre[0], 64 - 30 * k);
}

TEST(EditorInput, AiSwitchPointRowsRetagEveryEntryOfTheGate) {
    editor_session e;
    // The sequence holds 2 first-lap entries followed by 3 lap entries. Gate 1 stands once in each
    // part, at indices 1 and 3, and both must change.
    int sequence[5] = {0, 1, 2, 1, 2};
    race_gate_sequence = sequence;
    first_lap_gate_count = 2;
    lap_gate_count = 3;
    editor_selected_gate = 1;
    editor_row_under_mouse = row_clear_ai_switch_point;
    activate_editor_row(k_enter);
    // The clear row tags an entry by adding 100000 to its gate number; the set row takes that off
    // again.
    EXPECT_EQ(std::vector<int>(sequence, sequence + 5), (std::vector<int>{0, 100001, 2, 100001, 2}));
    EXPECT_EQ(e.ground().modified_flags, 7);
    editor_row_under_mouse = row_set_ai_switch_point;
    activate_editor_row(k_enter);
    EXPECT_EQ(std::vector<int>(sequence, sequence + 5), (std::vector<int>{0, 1, 2, 1, 2}));
    // The global points at a local array, so it is reset before the array goes out of scope and
    // before the session is torn down.
    race_gate_sequence = nullptr;
    first_lap_gate_count = lap_gate_count = 0;
}

struct EditorBillboards : ::testing::Test {
    editor_session e;
    void SetUp() override {
        billboards.init();
        billboard_sort_buffer.init();
        add_billboard(100, 0, 100, 1, 1, nullptr);  // a particle's
        // Index 0 is kept out of the saved range. The stack at (40, 40) takes indices 1 to 3, with
        // height offsets 0, 0.5 and 1 and tints 0, 10 and 20 to tell them apart.
        first_saved_billboard = 1;
        for (int k = 0; k < 3; ++k) {
            const int i = add_billboard(40, 0.5f * float(k), 40, 4, 2, nullptr);
            billboards[i].tint[0] = static_cast<unsigned char>(10 * k);
        }
        select_editor_mode(mode_billboards);
        editor_selected_billboard = 0;
    }
    void TearDown() override {
        billboards.release();
        billboard_sort_buffer.release();
        first_saved_billboard = 0;
    }
    void click() {
        e.press();
        e.release();
    }
};

TEST_F(EditorBillboards, ClicksCycleThroughAStackAndEmptyGroundGetsACopy) {
    e.point_at(40, 40);
    // The cycle wraps from 3 to 1, passing over the particle's index 0. A pick also loads the
    // billboard's offset into the height row.
    for (int want : {1, 2, 3, 1}) {
        click();
        EXPECT_EQ(editor_selected_billboard, want);
        EXPECT_EQ(editor_placed_billboard, -1);
        EXPECT_DOUBLE_EQ(panel_height.value, 0.5 * (want - 1));
    }
    editor_selected_billboard = 2;
    // A value no billboard has shows that the copy takes its offset from the selected billboard
    // and not from the panel.
    panel_height.value = -7;
    e.point_at(60, 70);
    click();
    ASSERT_EQ(billboards.count, 5);
    const billboard& copy = billboards[4];
    EXPECT_EQ(editor_placed_billboard, 4);
    // The selection stays on the source, so another click on empty ground would copy the same one.
    EXPECT_EQ(editor_selected_billboard, 2);
    EXPECT_FLOAT_EQ(copy.position[0], 60);
    EXPECT_FLOAT_EQ(copy.position[2], 70);
    EXPECT_FLOAT_EQ(copy.height_offset, 0.5f);
    EXPECT_FLOAT_EQ(copy.size, 4);
    EXPECT_FLOAT_EQ(copy.size2, 2);
    EXPECT_EQ(copy.tint[0], 10);
    EXPECT_DOUBLE_EQ(panel_height.value, -7);
    EXPECT_EQ(e.ground().modified_flags, 7);
}

TEST_F(EditorBillboards, DeleteSparesTheParticlesBillboards) {
    e.point_at(100, 100);
    // The key is consumed even though nothing is deleted.
    EXPECT_EQ(e.key('x'), 1);
    EXPECT_EQ(billboards.count, 4);
    e.point_at(40, 40);
    // Code 127 works like 'x' and removes just one billboard of the stack.
    EXPECT_EQ(e.key(127), 1);
    EXPECT_EQ(billboards.count, 3);
}

TEST_F(EditorBillboards, TheHeightRowSetsTheSelectedBillboardsOffset) {
    editor_selected_billboard = 3;
    panel_height.value = 1.75;
    // No frame has been drawn, so the rows have no rectangles to point at and the row is chosen
    // directly.
    editor_row_under_mouse = row_height;
    activate_editor_row(k_other);
    EXPECT_FLOAT_EQ(billboards[3].height_offset, 1.75f);
    EXPECT_EQ(e.ground().modified_flags, 7);
}

}  // namespace
