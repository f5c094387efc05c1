// An editor session over an in-memory terrain, for tests without a display:
// a window size and pointer of the test's choosing, the pointer keys bound
// as the game binds them, the panel at its starting values, and the
// editor's state built on the terrain and freed again.
#pragma once

#include "editor/editor_input.h"
#include "editor/editor_state.h"
#include "editor/editor_tick.h"
#include "game/controls.h"
#include "game/frame_loop.h"
#include "support/menu_keys.h"
#include "support/small_terrain.h"

#include <functional>
#include <vector>

inline constexpr int k_right_click = 0x2002;

// Every panel record back to the value the program starts with.
inline void reset_editor_panel() {
    panel_submode.current = 0;
    panel_zoom.value = 1;
    panel_strength.value = 3;
    panel_focus.value = 0.5;
    panel_radius.value = 64;
    panel_tile.value = 0;
    panel_show_collidable.current = 0;
    panel_height.value = 0;
    panel_segment_type.current = 0;
    panel_granularity.value = 0;
    panel_billboard_spacing.value = 1;
    panel_decal_spacing.value = 0.75;
    panel_orientation.current = 2;
    for (item_rect* rect : editor_panel_rows)
        if (rect) clear_item_rect(*rect);
    editor_row_under_mouse = -1;
    editor_last_mouse[0] = editor_last_mouse[1] = -1;
}

struct editor_session {
    small_terrain land;

    // A field of order n (N = 2^(n+1) + 1 samples), spacing 8 by default,
    // in a 600 x 300 window: at Zoom 1 one pixel is size / 600 units.
    explicit editor_session(int order = 3, const std::function<float(int, int)>& height = [](int, int) { return 10.0f; },
                            float spacing = 8)
        : land(order, spacing, height) {
        bind_test_menu_keys();
        ui_keys[ui_cursor_right] = k_right_click;
        window_width = 600;
        window_height = 300;
        mouse_x = 300;
        mouse_y = 150;
        reset_editor_panel();
        init_editor(nullptr, &land.ground());
        editor_row_under_mouse = -1;
    }
    ~editor_session() { free_editor(); }

    terrain& ground() { return land.ground(); }
    int n() const { return land.n(); }
    float height(int column, int row) { return land.height(column, row); }
    std::vector<float> heights() const { return land.heights; }

    // The window's centre pixel shows (x, z) exactly.
    void point_at(float x, float z) {
        mouse_x = window_width / 2;
        mouse_y = window_height / 2;
        editor_view_centre[0] = x;
        editor_view_centre[1] = z;
    }
    int key(int code) { return handle_editor_key(code, 1); }
    void press() { handle_editor_key(k_click, 1); }
    void release() { handle_editor_key(k_click, 0); }
    void ticks(int count) {
        for (int i = 0; i < count; ++i) update_editor();
    }
    // A press, count ticks held, and the release.
    void stroke(int count) {
        press();
        ticks(count);
        release();
    }
    // A press at (x0, z0), held there for a tick, then count ticks at
    // (x1, z1) and the release; the pick state the press left.
    int drag(float x0, float z0, float x1, float z1, int count = 3) {
        point_at(x0, z0);
        press();
        const int picked = editor_pick_state;
        ticks(1);
        point_at(x1, z1);
        ticks(count);
        release();
        return picked;
    }
};
