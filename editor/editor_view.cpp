// Drawing the editor's top view and its settings panel.
#include "editor/editor_view.h"

#include "core/fonts.h"
#include "core/gl_extensions.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shaders.h"
#include "core/textures.h"
#include "editor/editor_state.h"
#include "editor/gradients.h"
#include "game/frame_loop.h"
#include "present/menu_widgets.h"
#include "present/projection.h"
#include "sim/collision_shapes.h"
#include "track/billboards.h"
#include "track/decals.h"
#include "track/globals.h"
#include "track/ground_schedule.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/terrain_mesh.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Each frame sets up a top-down orthographic projection and draws the terrain, then the statues,
// then the overlay of the current mode, and last the panel. Map shapes lie on the x-z plane, where
// -z is up the screen, and later shapes paint over earlier ones because the overlays run with the
// depth test passing everything. The panel keeps the map's projection but resets the modelview
// matrix to its own grid, 64 units to the window height, with its origin at the top left. Draw
// helpers share the current GL matrix and state, so the order of calls in draw_editor matters.
// Panel rows also keep the pixel rectangles that the pointer tests read.
constexpr float pi = std::numbers::pi_v<float>;
constexpr float black[3] = {0, 0, 0}, white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f};
constexpr menu_color status_text = {0.9f, 0.9f, 0.9f, 1}, status_box = {0, 0, 0, 0.25f};
constexpr float panel_item_width = 20, label_fraction = 0.5f;

void colour(const float c[3], float alpha = 1) { glColor4f(c[0], c[1], c[2], alpha); }

// Angles start at +z and grow toward +x, so std::atan2(x, z) of a direction gives the angle to
// pass here without conversion.
void ground_vertex(float cx, float cz, float r, float a) { glVertex3f(cx + r * std::sin(a), 0, cz + r * std::cos(a)); }

// A closed 64-segment circle on the ground.
void draw_ground_circle(float cx, float cz, float r) {
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 64; ++i) ground_vertex(cx, cz, r, float(i) * pi / 32);
    glEnd();
}

// The arc from a0 to a1 in steps of pi/32, ending exactly on a1.
void arc_vertices(float cx, float cz, float r, float a0, float a1) {
    // Only vertices are emitted, so the caller must have a glBegin open; this lets two arcs, or an
    // arc and a point, join in one loop. The last step is usually shorter than the others, since
    // a1 gets its own vertex.
    for (float a = a0; a < a1; a += pi / 32) ground_vertex(cx, cz, r, a);
    ground_vertex(cx, cz, r, a1);
}

// The usual ring: outline then inner colour.
void draw_handle_ring(float x, float z, float s, const float outline[3], const float inner[3], float alpha = 1) {
    // The outline ring spans 0.3125 s to 0.6875 s and the inner one 0.375 s to 0.625 s, so a
    // border of 0.0625 s stays visible on both sides. The inner ring must come second to lie on
    // top. Alpha has an effect only while the caller has blending on.
    colour(outline, alpha);
    draw_ground_ring(x, z, 0.5f * s, 0.375f * s);
    colour(inner, alpha);
    draw_ground_ring(x, z, 0.5f * s, 0.25f * s);
}

// The heading is in radians. The glyph points along -z in its own frame, so on the map it points
// along (-sin heading, -cos heading). Two passes with different stroke widths give the border, as
// in draw_handle_ring.
void draw_placed_glyph(float x, float z, float heading, float s, const float outline[3], const float inner[3]) {
    glPushMatrix();
    glTranslatef(x, 0, z);
    glRotatef(heading * 180 / pi, 0, 1, 0);
    glScalef(s, s, s);
    colour(outline);
    draw_heading_glyph(0.5f, 4, 0.375f);
    colour(inner);
    draw_heading_glyph(0.5f, 4, 0.25f);
    glPopMatrix();
}

bool valid_gradient(int index) { return index >= 0 && index < editor_gradients.count; }

// The profile is drawn as a graph on the map itself: its origin is the gradient's start, distance
// runs along +x and height along -z, both in map units. It does not turn with the gradient's
// direction.
void draw_profile_editor(float s) {
    if (!valid_gradient(editor_selected_gradient)) return;
    const gradient& g = editor_gradients[editor_selected_gradient];
    const int n = g.points.count;
    if (n < 1) return;
    // The graph's width comes from the first and last points, so it relies on the points being in
    // order of distance; it is not the length of the gradient's axis.
    const float d0 = g.points[0].distance, dl = g.points[n - 1].distance;
    glPushMatrix();
    glTranslatef(g.x0, 0, g.z0);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 0.25f);
    glBegin(GL_QUADS);
    glVertex3f(d0, 0, 0);
    glVertex3f(d0, 0, -100);
    glVertex3f(dl, 0, -100);
    glVertex3f(dl, 0, 0);
    glEnd();
    // Grid steps in map units with their opacity. Each fourth fine line falls on a coarse one and
    // darkens it. Lines are placed by k * step rather than by adding up, so the top line at 100 is
    // reached exactly, at k = 10 and k = 40.
    const float grid[2][2] = {{10, 0.25f}, {2.5f, 0.0625f}};
    for (const auto& [step, alpha] : grid) {
        glColor4f(0, 0, 0, alpha);
        glBegin(GL_LINES);
        for (int k = 0; float(k) * step <= 100; ++k) {
            glVertex3f(d0, 0, -float(k) * step);
            glVertex3f(dl, 0, -float(k) * step);
        }
        for (int k = 0; d0 + float(k) * step <= dl; ++k) {
            glVertex3f(d0 + float(k) * step, 0, 0);
            glVertex3f(d0 + float(k) * step, 0, -100);
        }
        glEnd();
    }
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    glBegin(GL_LINE_LOOP);
    // Starting here and ending at (dl, 0) puts both ends on the baseline, so the line loop closes
    // along height 0.
    glVertex3f(d0, 0, 0);
    for (int i = 0; i < n; ++i) {
        const profile_point& p = g.points[i];
        // The last point starts no segment, and a point without a stored type counts as straight.
        const bool curve = i < g.segment_types.count && g.segment_types[i] == segment_curve && i < n - 1;
        if (!curve) {
            glVertex3f(p.distance, 0, -p.height);
            continue;
        }
        const float next = g.points[i + 1].distance;
        // A curve is sampled every 0.25 units, its parameter running from 0 up to but not
        // including 1: from distance 3 to 4 it takes 0, 0.25, 0.5 and 0.75. The next point's own
        // pass adds the end vertex. If both points share a distance the loop does not run, so
        // nothing is divided by zero.
        for (float x = p.distance; x < next; x += 0.25f)
            glVertex3f(x, 0, -eval_profile_segment(i, (x - p.distance) / (next - p.distance)));
    }
    glVertex3f(dl, 0, 0);
    glEnd();
    for (int i = 0; i < n; ++i) {
        const bool chosen = i == editor_selected_point;
        draw_handle_ring(g.points[i].distance, -g.points[i].height, s, chosen ? black : grey, chosen ? white : black);
    }
    glPopMatrix();
}

// Each gate shows as a half disc on the side its direction points to, with a handle on its point
// and another on the rim. The straight edge is at right angles to the direction.
void draw_gates(float s) {
    glDisable(GL_TEXTURE_2D);
    for (int i = 0; i < timing_gate_count; ++i) {
        const timing_gate& g = timing_gates[i];
        const bool chosen = i == editor_selected_gate;
        const float px = g.point[0], pz = g.point[2], r = g.radius;
        const float theta = std::atan2(g.direction[0], g.direction[2]);
        colour(chosen ? white : black);
        glBegin(GL_LINE_LOOP);
        arc_vertices(px, pz, r, theta - pi / 2, theta + pi / 2);
        glVertex3f(px, 0, pz);
        glEnd();
        // The direction need not have unit length: (3, 4) with radius 10 puts the rim handle at
        // (+6, +8) from the point. A direction flat to zero leaves that handle on the gate's point
        // instead of dividing by zero.
        const float len = std::hypot(g.direction[0], g.direction[2]);
        const float hx = len > 0 ? px + g.direction[0] / len * r : px, hz = len > 0 ? pz + g.direction[2] / len * r : pz;
        // The loop runs twice: the first entry stands for the gate's point, and the null one
        // selects the rim position.
        for (const float* at : {g.point, static_cast<const float*>(nullptr)}) {
            const float x = at ? px : hx, z = at ? pz : hz;
            draw_handle_ring(x, z, s, chosen ? black : grey, chosen ? white : black);
        }
    }
    // The numbers get a pass of their own so that no later gate's outline covers them. The turn by
    // -90 degrees lays the text flat with its top toward -z, and the scale of 25 is in map units,
    // so the numbers grow with the zoom.
    for (int i = 0; i < timing_gate_count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", i);
        glPushMatrix();
        glTranslatef(timing_gates[i].point[0], 0, timing_gates[i].point[2]);
        glRotatef(-90, 1, 0, 0);
        glScalef(25, 25, 25);
        draw_text_white(number);
        glPopMatrix();
    }
}

// Each sphere appears as its horizontal circle at its real height. This runs while the depth test
// is GL_LEQUAL, so nearer geometry can hide a circle, and the alpha of 1 passes the alpha test
// that is still on.
void draw_collidable_spheres() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(0, 0, 0, 1);
    for (const statue& st : statues) {
        if (!st.shape) continue;
        float c[3], radius = 0;
        for (int k = 0; get_shape_sphere(st.shape, k, c, radius); ++k) {
            // The 3x3 matrix is stored by rows: the world centre is the statue's position plus
            // matrix times local centre.
            const float* m = st.matrix;
            const float wx = st.position[0] + m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
            const float wy = st.position[1] + m[3] * c[0] + m[4] * c[1] + m[5] * c[2];
            const float wz = st.position[2] + m[6] * c[0] + m[7] * c[1] + m[8] * c[2];
            glBegin(GL_LINE_LOOP);
            for (int i = 0; i < 64; ++i) {
                const float a = float(i) * pi / 32;
                glVertex3f(wx + radius * std::sin(a), wy, wz + radius * std::cos(a));
            }
            glEnd();
        }
    }
}

// The cell size is the terrain spacing doubled until it reaches 2 to the power of the strength
// slider. With spacing 1 and strength 3.5 the target is 11.31 and the cell 16; a pointer at (37,
// 50) then marks the cell starting at (32, 48).
void draw_snap_cell(const terrain& ground, const float m[2]) {
    const float s = std::exp2(float(panel_strength.value));
    float c = ground.spacing;
    // The limit of 30 doublings ends the loop even when the spacing is 0 and doubling never gets
    // anywhere.
    for (int k = 0; k < 30 && c < s; ++k) c *= 2;
    // Rounding down, not toward zero, keeps negative positions in the right cell: with size 16, -1
    // belongs to the cell starting at -16.
    const float fx = std::floor(m[0] / c) * c, fz = std::floor(m[1] / c) * c;
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex3f(fx, 0, fz);
    glVertex3f(fx, 0, fz + c);
    glVertex3f(fx + c, 0, fz + c);
    glVertex3f(fx + c, 0, fz);
    glEnd();
}

void draw_mode_overlay(terrain& ground, const float m[2], float s) {
    switch (current_editor_mode) {
    case mode_raise:
    case mode_lower:
    case mode_smooth:
    case mode_smudge:
    case mode_tilemap_edit: draw_editor_overlay(m); break;
    case mode_snap: draw_snap_cell(ground, m); break;
    case mode_gradient_linear_paint:
    case mode_gradient_linear_add:
    case mode_gradient_radial_paint:
    case mode_gradient_radial_add:
        for (int i = 0; i < editor_gradients.count; ++i) draw_gradient_overlay(i);
        draw_editor_overlay(m);
        break;
    case mode_gradient_placement:
    case mode_gradient_edit:
        for (int i = 0; i < editor_gradients.count; ++i) draw_gradient_overlay(i);
        if (current_editor_mode == mode_gradient_edit) draw_profile_editor(s);
        break;
    case mode_timing_gate: draw_gates(s); break;
    case mode_billboards:
        // The first index is held at 0 or above, since it goes straight into the array.
        for (int i = std::max(first_saved_billboard, 0); i < billboards.count; ++i)
            draw_billboard_glyph(billboards[i], black, grey);
        // The selected billboard is drawn a second time after the loop, so its colours end up
        // above any overlapping glyphs.
        if (editor_selected_billboard >= 0 && editor_selected_billboard < billboards.count)
            draw_billboard_glyph(billboards[editor_selected_billboard], white, black);
        break;
    case mode_statues:
        glDisable(GL_TEXTURE_2D);
        for (int i = 0; i < statues.count; ++i) {
            const bool chosen = i == editor_selected_statue;
            draw_placed_glyph(statues[i].position[0], statues[i].position[2], statues[i].angle, s,
                              chosen ? black : grey, chosen ? white : black);
        }
        break;
    case mode_decals: draw_editor_decals(); break;
    default: break;
    }
}

// One panel line in the status colours.
void panel_line(menu_cursor& cursor, const char* text) {
    // The panel helpers step down before they draw, so the cursor rests on the row just drawn and
    // the first row starts 1.5 units below the top.
    advance_menu_layout(cursor, 0, -1.5f);
    draw_label_box(text, status_text, status_box, panel_item_width, 0);
}

// A chosen button and the one under the pointer get the same highlight, which keeps the current
// mode's button lit wherever the pointer is.
void panel_button(menu_cursor& cursor, const menu_scale& scale, menu_button& button, int row, int chosen = 0) {
    advance_menu_layout(cursor, 0, -1.5f);
    draw_menu_button(button, chosen || row == editor_row_under_mouse, cursor, scale, panel_item_width, 0);
}

void panel_choice(menu_cursor& cursor, const menu_scale& scale, menu_choice& choice, int row) {
    advance_menu_layout(cursor, 0, -1.5f);
    draw_choice_item(choice, row == editor_row_under_mouse, cursor, scale, panel_item_width, 0, label_fraction);
}

void panel_slider(menu_cursor& cursor, const menu_scale& scale, menu_slider& slider, int row) {
    advance_menu_layout(cursor, 0, -1.5f);
    draw_slider_item(slider, row == editor_row_under_mouse, cursor, scale, panel_item_width, 0, label_fraction);
}

// The range includes both ends and relies on the row numbers of a group being consecutive. Rows
// that are not drawn this frame must lose their rectangles, or the pointer tests could still find
// them where they were last shown.
void clear_rows(int first, int last) {
    for (int row = first; row <= last; ++row) clear_item_rect(*editor_panel_rows[row]);
}

// The sequence holds the first lap's entries followed by those of a regular lap, and names a gate
// either by its index or by index plus plain_gate_offset. Gate 3 listed once each way gives
// "Mixed"; only offset entries give "No", only bare ones "Yes". A null sequence counts as having
// no entries.
const char* switch_point_text() {
    int plain = 0, tagged = 0;
    const int entries = race_gate_sequence ? first_lap_gate_count + lap_gate_count : 0;
    for (int k = 0; k < entries; ++k) {
        if (race_gate_sequence[k] == editor_selected_gate) plain += 1;
        if (race_gate_sequence[k] == editor_selected_gate + plain_gate_offset) tagged += 1;
    }
    if (plain > 0 && tagged > 0) return "Switch Point: Mixed";
    if (tagged > 0) return "Switch Point: No";
    if (plain > 0) return "Switch Point: Yes";
    return "Gate not referenced";
}

// Draws the fixed rows first, then the group of the current mode, then the status lines. Each
// group that is not shown goes through clear_rows instead, so a new group needs both branches.
void draw_panel(terrain& ground, const float m[2]) {
    char text[256];
    const float h = float(window_height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-view_half_width, view_half_height, -1);
    const float unit = 2 * view_half_height / 64;
    glScalef(unit, unit, unit);
    menu_cursor cursor = {0, 0};
    // Converts panel units to window pixels, with y negated because panel rows go down into
    // negative y while pixel rows count upward. At a height of 768 one unit is 12 pixels, a row
    // step 18 and the 20-unit panel 240.
    const menu_scale scale = {h / 64, -h / 64};
    panel_background.rect = {0, 0, int(20 * h / 64), window_height};

    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex3f(0, 0, 0);
    glVertex3f(0, -64, 0);
    glVertex3f(21, -64, 0);
    glVertex3f(21, 0, 0);
    // This second quad fades the right edge: its left side has the opacity 0.5 of the panel and
    // its right side, a quarter unit further, has 0.
    glVertex3f(21, 0, 0);
    glVertex3f(21, -64, 0);
    glColor4f(0, 0, 0, 0);
    glVertex3f(21.25f, -64, 0);
    glVertex3f(21.25f, 0, 0);
    glEnd();
    glDisable(GL_BLEND);

    advance_menu_layout(cursor, 0.5f, 0);
    for (int i = 0; i < editor_mode_count; ++i)
        panel_button(cursor, scale, panel_mode_buttons[i], row_first_mode + i, i == current_editor_mode);
    panel_choice(cursor, scale, panel_submode, row_submode);
    panel_button(cursor, scale, panel_save, row_save);
    panel_slider(cursor, scale, panel_zoom, row_zoom);
    panel_slider(cursor, scale, panel_strength, row_strength);
    panel_slider(cursor, scale, panel_focus, row_focus);
    panel_slider(cursor, scale, panel_radius, row_radius);
    // The radius slider is in pixels, so the brush keeps its screen size when the zoom changes.
    // The second number is the inner radius: 40 pixels at 0.25 units each with focus 0.5 shows as
    // 10.00 (5.00).
    const float k = world_units_per_pixel();
    std::snprintf(text, sizeof text, "Actual Radius: %.2f (%.2f)", panel_radius.value * k,
                  panel_radius.value * panel_focus.value * k);
    panel_line(cursor, text);
    // The strength slider is an exponent of two, so -2 shows as 0.250.
    std::snprintf(text, sizeof text, "Actual Strength: %.3f", std::exp2(panel_strength.value));
    panel_line(cursor, text);

    const int mode = current_editor_mode;
    if (mode == mode_billboards) {
        panel_slider(cursor, scale, panel_billboard_spacing, row_billboard_spacing);
        panel_slider(cursor, scale, panel_height, row_height);
        // Having no selection, no texture or no texture name all end in "[none]", so the row is
        // there in each case.
        const char* name = nullptr;
        if (editor_selected_billboard >= 0 && editor_selected_billboard < billboards.count &&
            billboards[editor_selected_billboard].texture)
            name = get_texture_name(billboards[editor_selected_billboard].texture);
        panel_line(cursor, name ? name : "[none]");
    } else {
        clear_rows(row_billboard_spacing, row_height);
    }
    if (mode == mode_gradient_placement) {
        panel_button(cursor, scale, panel_new_gradient, row_new_gradient);
        panel_button(cursor, scale, panel_copy_gradient, row_copy_gradient);
        if (valid_gradient(editor_selected_gradient)) {
            const gradient& g = editor_gradients[editor_selected_gradient];
            std::snprintf(text, sizeof text, "Length: %.2f", double(std::hypot(g.x1 - g.x0, g.z1 - g.z0)));
            panel_line(cursor, text);
        }
    } else {
        clear_rows(row_new_gradient, row_copy_gradient);
    }
    if (mode == mode_gradient_edit) {
        panel_choice(cursor, scale, panel_segment_type, row_segment_type);
        panel_slider(cursor, scale, panel_granularity, row_granularity);
        advance_menu_layout(cursor, 0, -1.5f);
        panel_button(cursor, scale, panel_set_from_terrain, row_set_from_terrain);
        panel_button(cursor, scale, panel_flatten, row_flatten);
        if (valid_gradient(editor_selected_gradient) && editor_selected_point >= 0) {
            const gradient& g = editor_gradients[editor_selected_gradient];
            const int p = editor_selected_point;
            if (p < g.segment_types.count) {
                const float slope = g.segment_types[p] == segment_curve ? get_profile_slope(p) : get_profile_slope(p + 1);
                std::snprintf(text, sizeof text, "Slope: %.3f", double(slope));
                panel_line(cursor, text);
            }
            if (p < g.points.count) {
                std::snprintf(text, sizeof text, "Height: %.2f", double(g.points[p].height));
                panel_line(cursor, text);
            }
        }
    } else {
        clear_rows(row_segment_type, row_flatten);
    }
    if (mode == mode_timing_gate) {
        panel_line(cursor, switch_point_text());
        panel_button(cursor, scale, panel_set_ai_switch_point, row_set_ai_switch_point);
        panel_button(cursor, scale, panel_clear_ai_switch_point, row_clear_ai_switch_point);
    } else {
        clear_rows(row_set_ai_switch_point, row_clear_ai_switch_point);
    }
    if (mode == mode_tilemap_edit) {
        panel_slider(cursor, scale, panel_tile, row_tile);
        // The slider's value is cut to an integer and clamped because it indexes the tile textures
        // directly.
        const int t = std::clamp(int(panel_tile.value), 0, max_tile_types - 1);
        // The preview quad grows upward from its lower left corner, so the cursor first goes down
        // by its 4 units and a half-unit gap.
        advance_menu_layout(cursor, 0.5f, -4.5f);
        glScalef(4, 4, 4);
        draw_editor_quad(ground.tile_textures[t]);
        // Undoes the scale of 4 exactly; without it the rows below would be drawn four times too
        // large.
        glScalef(0.25f, 0.25f, 0.25f);
        advance_menu_layout(cursor, -0.5f, 0);
    } else {
        clear_rows(row_tile, row_tile);
    }
    if (mode == mode_statues) {
        panel_choice(cursor, scale, panel_show_collidable, row_show_collidable);
        panel_button(cursor, scale, panel_snap_to_gradient, row_snap_to_gradient);
    } else {
        clear_rows(row_show_collidable, row_snap_to_gradient);
    }
    if (mode == mode_decals) {
        panel_slider(cursor, scale, panel_decal_spacing, row_decal_spacing);
        panel_choice(cursor, scale, panel_orientation, row_orientation);
        panel_choice(cursor, scale, panel_hide_different, row_hide_different);
        panel_choice(cursor, scale, panel_level, row_level);
    } else {
        clear_rows(row_decal_spacing, row_level);
    }
    // Shows x, terrain height and z under the pointer.
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", double(m[0]), double(get_terrain_height(ground, m[0], m[1])),
                  double(m[1]));
    panel_line(cursor, text);
    panel_line(cursor, editor_message ? editor_message : "");
}

}  // namespace

// The radius is the middle of the band: radius 8 and width 2 cover 7 to 9. The loop runs to 64
// inclusive because a quad strip does not close itself; the last pair repeats the first.
void draw_ground_ring(float x, float z, float radius, float width) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 64; ++i) {
        const float a = float(i) * pi / 32;
        ground_vertex(x, z, radius - width / 2, a);
        ground_vertex(x, z, radius + width / 2, a);
    }
    glEnd();
}

// A ring at the origin, a second one at -length, a shaft between them and an arrowhead at the far
// end. With ring radius 0.5 and length 4 the shaft runs from z = -0.5 to -3.5, and the arrowhead's
// arms go back to z = -2.5 at x = -1 and 1.
void draw_heading_glyph(float ring_radius, float length, float width) {
    const float r = ring_radius, l = length, w = width;
    draw_ground_ring(0, 0, r, w);
    draw_ground_ring(0, -l, r, w);
    const float t = r - l;
    glBegin(GL_QUADS);
    glVertex3f(-w / 2, 0, -r);
    glVertex3f(-w / 2, 0, t);
    glVertex3f(w / 2, 0, t);
    glVertex3f(w / 2, 0, -r);
    // The arms slant at 45 degrees, a quarter of the length both sideways and back. A slanted
    // stroke of width w measures w times the root of 2 along the axis, and hh is half of that.
    const float hh = w * std::numbers::sqrt2_v<float> / 2;
    const float tip[2][4][2] = {
        {{0, t + hh}, {0, t - hh}, {-0.25f * l - hh, r - 0.75f * l}, {-0.25f * l, r - 0.75f * l + hh}},
        {{0, t - hh}, {0, t + hh}, {0.25f * l, r - 0.75f * l + hh}, {0.25f * l + hh, r - 0.75f * l}},
    };
    for (const auto& quad : tip)
        for (const auto& v : quad) glVertex3f(v[0], 0, v[1]);
    glEnd();
}

// Full opacity goes only to the selected gradient in placement mode. The cross marks the start,
// which tells it from the end since both have the same ring. Blending is on only within this
// function.
void draw_gradient_overlay(int index) {
    if (!valid_gradient(index)) return;
    const gradient& g = editor_gradients[index];
    const float s = handle_scale();
    const bool selected = index == editor_selected_gradient;
    const float o = selected && current_editor_mode == mode_gradient_placement ? 1.0f : 0.25f;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, o);
    glBegin(GL_LINES);
    glVertex3f(g.x0, 0, g.z0);
    glVertex3f(g.x1, 0, g.z1);
    glVertex3f(g.x0 - 2 * s, 0, g.z0);
    glVertex3f(g.x0 + 2 * s, 0, g.z0);
    glVertex3f(g.x0, 0, g.z0 - 2 * s);
    glVertex3f(g.x0, 0, g.z0 + 2 * s);
    glEnd();
    draw_handle_ring(g.x0, g.z0, s, black, white, o);
    draw_handle_ring(g.x1, g.z1, s, black, white, o);
    if (selected) {
        // The circle shows where a distance lies on the ground: normally the gradient's length,
        // but in edit mode the distance of the selected profile point.
        float radius = std::hypot(g.x1 - g.x0, g.z1 - g.z0);
        if (current_editor_mode == mode_gradient_edit && editor_selected_point >= 0 && editor_selected_point < g.points.count)
            radius = g.points[editor_selected_point].distance;
        glColor4f(1, 1, 1, 0.25f);
        draw_ground_circle(g.x0, g.z0, radius);
    }
    glDisable(GL_BLEND);
}

// The circle's diameter is size times size2, and the billboard's height is ignored. The ring swaps
// the colours: colour_b is its border and colour_a its inside, matching the circle.
void draw_billboard_glyph(const billboard& b, const float colour_a[3], const float colour_b[3]) {
    const float s = handle_scale();
    glDisable(GL_TEXTURE_2D);
    colour(colour_a);
    draw_ground_circle(b.position[0], b.position[2], b.size * b.size2 * 0.5f);
    draw_handle_ring(b.position[0], b.position[2], s, colour_b, colour_a);
}

void draw_editor_statues() {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0, 0, 0, 1);
    for (const statue& st : statues) {
        if (!st.model) continue;
        const float* m = st.matrix;
        // OpenGL reads matrices by columns, so the rows of the statue's 3x3 matrix are transposed
        // here; the position goes in through the translate before it.
        const GLfloat transform[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0, 0, 0, 0, 1};
        glPushMatrix();
        glTranslatef(st.position[0], st.position[1], st.position[2]);
        glMultMatrixf(transform);
        draw_mesh_wireframe(st.model);
        glPopMatrix();
    }
}

// A unit square standing on the current origin, with texture row 0 at the top. It leaves
// texturing, lighting and blending off.
void draw_editor_quad(unsigned int texture) {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(0, 0, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 0, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, 1, 0);
    glEnd();
    // Back to modulate, or textures drawn later would no longer be tinted by the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
}

void draw_editor_decals() {
    terrain& ground = *editor_terrain;
    if (!ground.decals.data) return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    float m[2];
    pointer_map_position(m);
    const float s = handle_scale();
    const bool have_current = editor_current_decal >= 0 && editor_current_decal < ground.decals.count;
    const decal* current = have_current ? &ground.decals[editor_current_decal] : nullptr;
    // The grid query covers a square around the pointer and the distance test below trims it to a
    // circle: a decal off by 80 on both axes is in the square but 113 away, so it is skipped.
    const dyn_array<int>* found = query_decal_grid(ground, m[0] - 100, m[1] - 100, m[0] + 100, m[1] + 100);
    if (!found) return;
    for (int index : *found) {
        if (index < 0 || index >= ground.decals.count) continue;
        const decal& d = ground.decals[index];
        if (std::hypot(d.x - m[0], d.z - m[1]) > 100) continue;
        // Two decals count as the same kind only if both texture and pixels match. Without a
        // current decal this setting hides them all.
        if (panel_hide_different.current == 1 &&
            (!current || d.texture != current->texture || d.pixels != current->pixels))
            continue;
        bool in_selection = false;
        for (int k : editor_decal_selection) in_selection = in_selection || k == index;
        const float* outline = index == editor_current_decal ? black : in_selection ? black : grey;
        const float* inner = index == editor_current_decal ? white : in_selection ? grey : black;
        draw_placed_glyph(d.x, d.z, d.angle, s, outline, inner);
    }
}

// Shows the outer radius and, when focus is above 0, the inner one. A negative x in the lock point
// means that no line is locked, and plain circles are drawn.
void draw_editor_overlay(const float m[2]) {
    const float k = world_units_per_pixel();
    const float outer = float(panel_radius.value) * k, inner = float(panel_radius.value * panel_focus.value) * k;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    for (float r : {inner, outer}) {
        if (r == inner && !(panel_focus.value > 0)) continue;
        if (editor_lock_point[0] < 0) {
            draw_ground_circle(m[0], m[1], r);
            continue;
        }
        const float lx = editor_lock_point[0], lz = editor_lock_point[1];
        // The angle runs from the pointer to the lock point. The half circle around the pointer
        // faces away from the lock point and the other faces away from the pointer, so the loop
        // joins them by straight sides into a capsule. If both positions coincide, the halves form
        // a full circle.
        const float theta = std::atan2(lx - m[0], lz - m[1]);
        glBegin(GL_LINE_LOOP);
        arc_vertices(m[0], m[1], r, theta + pi / 2, theta + 3 * pi / 2);
        arc_vertices(lx, lz, r, theta - pi / 2, theta + pi / 2);
        glEnd();
    }
}

void draw_editor() {
    if (!editor_terrain) return;
    terrain& ground = *editor_terrain;
    float m[2];
    pointer_map_position(m);
    // The terrain's eye is the pointer, not the middle of the view. It must be set before the
    // texture updates and draw_terrain, which work on this same object.
    ground.eye[0] = m[0];
    ground.eye[1] = 0;
    ground.eye[2] = m[1];
    ground.view_direction[0] = ground.view_direction[1] = ground.view_direction[2] = 0;
    for (int i = 0; i < 8; ++i) update_terrain_textures(ground);

    glViewport(0, 0, window_width, window_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-view_half_width, view_half_width, -view_half_height, view_half_height, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (has_fragment_shader && shaders_active) {
        constexpr float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        set_shader_envmat(identity);
    }
    glEnable(GL_DEPTH_TEST);
    // Everything passes the test, but depth is still written, which the statues' GL_LEQUAL test
    // later compares with.
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const float zoom = std::exp2(float(panel_zoom.value));
    // Turns the map to face the viewer: +y comes toward the eye and -z goes up the screen.
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, -1, 0);
    // At zoom slider 0 the terrain's size exactly fills the view height, and each step of 1
    // doubles the scale: with a size of 1000, slider 1 shows 500 units from top to bottom.
    const float scale = zoom * 2 * view_half_height / ground.size;
    glScalef(scale, scale, scale);
    glTranslatef(-editor_view_centre[0], 0, -editor_view_centre[1]);

    const int ring_level = terrain_first_ring_level;
    // The ring level is a shared global, so it is changed only around draw_terrain and then put
    // back. Decal mode draws with the existing level.
    if (current_editor_mode != mode_decals) terrain_first_ring_level = 6;
    draw_terrain(ground);
    terrain_first_ring_level = ring_level;
    if (shaders_active) use_shader_program(fixed_function_program);

    const float sun[4] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2], 0};
    const float ambient[4] = {lighting.ambient[0], lighting.ambient[1], lighting.ambient[2], 1};
    const float sun_colour[4] = {lighting.sun_color[0], lighting.sun_color[1], lighting.sun_color[2], 1};
    const float global_ambient[4] = {lighting.global_ambient[0], lighting.global_ambient[1], lighting.global_ambient[2], 1};
    glEnable(GL_LIGHT0);
    // The position has w = 0, which makes it a direction, and OpenGL transforms it by the
    // modelview matrix in force at this call. It therefore has to follow the map's rotation.
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun_colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun_colour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global_ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glDepthFunc(GL_LEQUAL);
    // Statue pixels with alpha below 0.75 are dropped and leave no depth.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.75f);

    draw_editor_statues();
    const float eye[3] = {0, 1000, 0};
    draw_statues(eye);
    if (shaders_active) use_shader_program(fixed_function_program);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    if (current_editor_mode == mode_statues && panel_show_collidable.current == 1) draw_collidable_spheres();

    // The alpha test must be off before the overlays, or the lines drawn at opacity 0.25 would
    // vanish.
    glDisable(GL_ALPHA_TEST);
    glDepthFunc(GL_ALWAYS);
    draw_mode_overlay(ground, m, handle_scale());
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);

    draw_panel(ground, m);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
}
