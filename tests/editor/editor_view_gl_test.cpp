// The editor on a loaded track (label gl): the top view draws the timing
// gates and the statues where their positions project, each mode shows its
// own panel rows, a saved track loads back with the same ground and track
// hash, and a save that cannot write a file says so and leaves the
// previous file as it was.
#include "core/model.h"
#include "core/textures.h"
#include "editor/editor_input.h"
#include "editor/editor_state.h"
#include "editor/editor_tick.h"
#include "editor/editor_view.h"
#include "game/controls.h"
#include "game/frame_loop.h"
#include "present/projection.h"
#include "support/gl_window.h"
#include "support/menu_keys.h"
#include "support/small_track.h"
#include "support/support.h"
#include "support/texture_fixtures.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const scratch_search_folders& folders = track_test_folders("editor-gl", [](const scratch_search_folders& f) {
    const unsigned char tan[4] = {180, 150, 100, 255};
    write_png_file(f.data + "bale.png", solid_texels(8, 8, 4, tan), 8, 8, 4);
    const unsigned char grass[4] = {60, 140, 50, 255}, dirt[4] = {120, 90, 60, 255};
    write_png_file(f.data + "tile0.png", solid_texels(8, 8, 4, grass), 8, 8, 4);
    write_png_file(f.data + "tile1.png", solid_texels(8, 8, 4, dirt), 8, 8, 4);
    write_triangle_model(f.data + "bale.zq");
    write_whole_file(f.data + "small.shp", "1\n0 0 0 1 1 2500 250\n");
});

constexpr int side = 256;

struct pixel {
    int r, g, b;
    bool operator==(const pixel&) const = default;
};

pixel read_pixel(int x, int y_from_top) {
    unsigned char p[4] = {};
    glReadPixels(x, side - 1 - y_from_top, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// The window pixel a map point is drawn at.
void map_to_pixel(float x, float z, int& px, int& py) {
    const float per_unit = float(side) / visible_extent();
    px = int(std::floor((x - editor_view_centre[0]) * per_unit)) + side / 2;
    py = int(std::floor((z - editor_view_centre[1]) * per_unit)) + side / 2;
}

struct EditorGl : ::testing::Test {
    kevo_window* window = nullptr;
    std::unique_ptr<current_small_track> track;

    void SetUp() override {
        window = open_test_gl_window(side, side);
        ASSERT_NE(window, nullptr);
        bind_test_menu_keys();
        editor_enabled = 1;
        install_track_editor();
        window_width = window_height = side;
        mouse_x = mouse_y = side / 2;
        panel_zoom.value = 1;
        panel_strength.value = 3;
        panel_focus.value = 0.5;
        panel_radius.value = 64;
        small_track_folder folder(folders.data, 3, 8.0f, 1.0f, 9.0f, [](int column, int row) { return (column * row * 977) % 65536; });
        folder.files["timing_gates"] =
            "checkpoints:\n5 [40 0 56] [0 0 1]\n5 [80 0 72] [0 0 2]\nfirstlap: 0\nnormallap: 0 1\n";
        folder.files["statues"] = "[48 0 88] 0 @bale.zq @bale.png @small.shp\n[96 0 40] 0 @bale.zq @bale.png null\n";
        track = std::make_unique<current_small_track>(std::move(folder));
        ASSERT_EQ(track->loaded, 1);
        ASSERT_NE(editor_terrain, nullptr);
    }
    void TearDown() override {
        if (track) {
            std::error_code error;
            std::filesystem::remove_all(folders.home + track->dir, error);
        }
        track.reset();
        editor_enabled = 0;
        track_editor = track_editor_hooks{};
        for (auto& buffer : statue_query_buffers) buffer.release();
        trackside_cameras.release();
        purge_textures(1);
        purge_models(1);
        close_test_gl_window(window);
    }
    void draw() {
        set_projection(float(side), float(side), 90);
        draw_editor();
    }
    std::string home_file(const char* name) const { return folders.home + track->dir + "/" + name; }
    void reload() {
        free_track();
        // The folder's data copy went with the fixture's first copy of it.
        track->folder.write();
        track_dir = track->dir.data();
        track->loaded = load_track();
        ASSERT_EQ(track->loaded, 1);
    }
};

TEST_F(EditorGl, TheTopViewDrawsGatesAndStatuesWhereTheyProject) {
    panel_zoom.value = 3;  // 16 pixels a unit: the handle rings are 6 to 10 pixels across
    struct {
        int mode;
        float x, z;
        pixel inner;
        int dy;  // where the ring is clear of the object's other lines
    } cases[] = {
        {mode_timing_gate, 40, 56, {255, 255, 255}, -8},  // the selected gate
        {mode_timing_gate, 80, 72, {0, 0, 0}, -8},
        {mode_statues, 48, 88, {255, 255, 255}, 8},       // the selected statue
        {mode_statues, 96, 40, {0, 0, 0}, 8},
    };
    editor_selected_gate = 0;
    for (const auto& c : cases) {
        editor_view_centre[0] = c.x - 3;  // right of the panel, off the centre where the brush ring is
        editor_view_centre[1] = c.z - 2;
        int px = 0, py = 0;
        map_to_pixel(c.x, c.z, px, py);
        select_editor_mode(mode_raise);
        draw();
        const pixel ground = read_pixel(px, py + c.dy);
        select_editor_mode(c.mode);
        draw();
        EXPECT_EQ(read_pixel(px, py + c.dy), c.inner) << c.mode << " at " << c.x << "," << c.z;
        EXPECT_NE(ground, c.inner);
        // Well outside the ring the ground shows as in the other mode.
        EXPECT_EQ(read_pixel(px - 40, py + 40), [&] {
            select_editor_mode(mode_raise);
            draw();
            return read_pixel(px - 40, py + 40);
        }());
    }
}

TEST_F(EditorGl, EachModeShowsItsOwnPanelRows) {
    // The rows past the six common ones, with the modes that show them.
    struct {
        int first, last, mode;
    } rows[] = {{row_billboard_spacing, row_height, mode_billboards},
                {row_new_gradient, row_copy_gradient, mode_gradient_placement},
                {row_segment_type, row_flatten, mode_gradient_edit},
                {row_set_ai_switch_point, row_clear_ai_switch_point, mode_timing_gate},
                {row_tile, row_tile, mode_tilemap_edit},
                {row_show_collidable, row_snap_to_gradient, mode_statues},
                {row_decal_spacing, row_level, mode_decals}};
    for (int mode = 0; mode < editor_mode_count; ++mode) {
        select_editor_mode(mode);
        draw();
        for (int row = 0; row <= row_radius; ++row) EXPECT_NE(editor_panel_rows[row]->x0, -1) << mode << " " << row;
        for (const auto& r : rows)
            for (int row = r.first; row <= r.last; ++row)
                EXPECT_EQ(editor_panel_rows[row]->x0 != -1, mode == r.mode) << "mode " << mode << " row " << row;
        const item_rect& background = *editor_panel_rows[row_background];
        EXPECT_EQ(background.x0, 0);
        EXPECT_EQ(background.x1, 20 * side / 64);
        EXPECT_EQ(background.y1, side);
    }
    // Rows stack 1.5 lines apart from the top: the first mode button
    // spans lines 0.5 .. 1.5.
    EXPECT_EQ(panel_mode_buttons[0].rect.y0, 2);
    EXPECT_EQ(panel_mode_buttons[0].rect.y1, 6);
    EXPECT_EQ(panel_mode_buttons[1].rect.y0, 8);
}

TEST_F(EditorGl, ASavedTrackLoadsBackWithTheSameGround) {
    const std::vector<unsigned char> original_hash(track_hash, track_hash + 20);
    // A raise at the window's centre, then Save.
    handle_editor_key(k_click, 1);
    update_editor();
    handle_editor_key(k_click, 0);
    terrain& ground = *editor_terrain;
    EXPECT_EQ(ground.modified_flags & 2, 2);
    const std::size_t samples = std::size_t(ground.grid_size) * std::size_t(ground.grid_size);
    const std::vector<float> edited(ground.heights, ground.heights + samples);
    EXPECT_EQ(handle_editor_key('s', 1), 1);
    EXPECT_STREQ(editor_message, "Saved!");
    EXPECT_EQ(ground.modified_flags & 2, 0);
    for (const char* file : {"billboards", "timing_gates", "statues", "terrain.hf", "terrain.png", "shading.ppm",
                             "shadingx2.ppm", "tilemap"}) {
        EXPECT_TRUE(std::filesystem::exists(home_file(file))) << file;
        EXPECT_FALSE(std::filesystem::exists(home_file(file) + ".saving")) << file;
    }
    reload();
    const std::vector<unsigned char> saved_hash(track_hash, track_hash + 20);
    EXPECT_NE(saved_hash, original_hash);
    const float quantum = (editor_terrain->max_height - editor_terrain->min_height) / 65535;
    for (std::size_t k = 0; k < samples; ++k) ASSERT_NEAR(editor_terrain->heights[k], edited[k], quantum) << k;
    EXPECT_EQ(timing_gate_count, 2);
    EXPECT_EQ(statues.count, 2);
    // Saved again unchanged, the track loads back to the same hash and heights.
    const std::vector<float> loaded(editor_terrain->heights, editor_terrain->heights + samples);
    handle_editor_key('s', 1);
    reload();
    EXPECT_EQ(std::vector<unsigned char>(track_hash, track_hash + 20), saved_hash);
    EXPECT_EQ(std::vector<float>(editor_terrain->heights, editor_terrain->heights + samples), loaded);
}

TEST_F(EditorGl, ASaveThatCannotWriteAFileSaysSoAndKeepsThePreviousOne) {
    handle_editor_key('s', 1);
    const std::string statues_before = read_whole_file(home_file("statues"));
    ASSERT_FALSE(statues_before.empty());
    statues[0].position[0] = 20;
    editor_terrain->modified_flags = 7;
    // Something in the way of the statues' part file.
    std::filesystem::create_directory(home_file("statues.saving"));
    handle_editor_key('s', 1);
    EXPECT_STREQ(editor_message, "Save failed!");
    EXPECT_EQ(editor_terrain->modified_flags & 2, 2);
    EXPECT_EQ(read_whole_file(home_file("statues")), statues_before);
    std::filesystem::remove(home_file("statues.saving"));
    handle_editor_key('s', 1);
    EXPECT_STREQ(editor_message, "Saved!");
    EXPECT_NE(read_whole_file(home_file("statues")), statues_before);
}

}  // namespace
