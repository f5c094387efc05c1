// The editor tick and the terrain brushes.
#include "editor/editor_tick.h"

#include "editor/backup_levels.h"
#include "editor/editor_drags.h"
#include "editor/editor_input.h"
#include "editor/editor_state.h"
#include "editor/gradients.h"
#include "game/frame_loop.h"
#include "present/menu_widgets.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs the editor once per tick: it refreshes the hover row, pans the view, then hands a held left
// button to a panel row, the snap tool, a brush or the object drag. A brush blends each sample
// from its backup height towards a target that depends on the mode. Brush and snap share the
// editor_tick counter, which spaces out their work, and both finish in note_terrain_edit, which
// raises the pending checkpoint. Successive brush applications are joined through
// editor_lock_point.
constexpr int max_smooth_kernel = 1024;

// Relies on the four gradient modes having consecutive values.
bool is_gradient_brush(int mode) { return mode >= mode_gradient_linear_paint && mode <= mode_gradient_radial_add; }

// The meaning depends on the mode: a height for raise and lower, a kernel radius in samples for
// smooth, a trail length in grid spacings for smudge, a rate for the gradients, and a block size
// for snap.
float strength_factor() { return std::exp2(float(panel_strength.value)); }

int clamp_index(int v, int last) { return std::clamp(v, 0, last); }

// The smooth kernel's disc over the backup heights, summed afresh or slid
// along a row by one column.
struct smooth_kernel {
    int radius = 1;
    int half_widths[max_smooth_kernel] = {};
    double sum = 0;
    int terms = 0;
    // Start values that no grid cell can follow: j - 1 is at least -1, so the first call sums the
    // whole disc.
    int last_row = -1, last_column = -2;

    void prepare(float s) {
        radius = std::clamp(int(s), 1, max_smooth_kernel);
        // Entry a is how far the disc reaches sideways in the rows a above and below its centre.
        // Radius 3 gives 3, 2, 2, which makes 7 + 2 * 5 + 2 * 5 = 27 terms.
        for (int a = 0; a < radius; ++a) half_widths[a] = int(std::floor(std::sqrt(double(radius) * radius - double(a) * a)));
    }

    float target(const terrain& ground, int i, int j) {
        const int n = ground.grid_size, last = n - 1;
        auto backup = [&](int row, int column) {
            // Indices beyond the grid are clamped, so edge samples repeat and the number of terms
            // is the same everywhere.
            return double(editor_backup_heights[std::size_t(clamp_index(row, last)) * std::size_t(n) +
                                                std::size_t(clamp_index(column, last))]);
        };
        // One step right of the previous cell, each row gains its new right end and loses its old
        // left end, so terms stays valid. Any jump, such as cells skipped outside the stroke,
        // forces a fresh sum.
        if (last_row == i && last_column == j - 1) {
            for (int a = -(radius - 1); a < radius; ++a) {
                const int hw = half_widths[std::abs(a)];
                sum += backup(i + a, j + hw) - backup(i + a, j - hw - 1);
            }
        } else {
            sum = 0;
            terms = 0;
            for (int a = -(radius - 1); a < radius; ++a) {
                const int hw = half_widths[std::abs(a)];
                for (int d = -hw; d <= hw; ++d) sum += backup(i + a, j + d);
                terms += 2 * hw + 1;
            }
        }
        last_row = i;
        last_column = j;
        return float(sum / terms);
    }
};

// Mean of the backup ground behind the pointer along the smudge trail.
float smudge_target(const terrain& ground, float px, float pz, const float v[2], float s) {
    const int level = ground.grid_order;
    const float limit = s * ground.spacing;
    float sum = 0;
    int terms = 0;
    // The k == 0 test guarantees one sample, so the division is never by zero. Samples lie half a
    // spacing apart: a strength factor of 8 takes 16 of them.
    for (int k = 0; k == 0 || float(k) * 0.5f * ground.spacing < limit; ++k) {
        const float t = float(k) * 0.5f * ground.spacing;
        sum += get_level_height_at_point(ground, level, px + v[0] * t, pz + v[1] * t);
        terms += 1;
    }
    return sum / float(terms);
}

// Distance from p to the segment from f to m.
float distance_to_stroke(const float p[2], const float f[2], const float m[2]) {
    const float d[2] = {m[0] - f[0], m[1] - f[1]};
    const float l2 = d[0] * d[0] + d[1] * d[1];
    // The projection is left multiplied by l2 to delay the division. A stroke of zero length has t
    // = l2 = 0 and returns in the first branch, before anything is divided. For f (0, 0), m (4, 0)
    // and p (2, 3), t is 8 of 16, the foot is (2, 0) and the distance 3.
    const float t = (p[0] - f[0]) * d[0] + (p[1] - f[1]) * d[1];
    if (t >= l2) return std::hypot(p[0] - m[0], p[1] - m[1]);
    if (t > 0) return std::hypot(p[0] - (f[0] + d[0] * t / l2), p[1] - (f[1] + d[1] * t / l2));
    return std::hypot(p[0] - f[0], p[1] - f[1]);
}

// Takes columns before rows, the reverse of the loops' i, j order. Snap passes bounds one cell
// beyond its block, so they can lie outside the grid.
void note_terrain_edit(terrain& ground, int x0, int z0, int x1, int z1) {
    editor_checkpoint_pending = 1;
    editor_message = "Update needed!";
    mark_terrain_dirty_clamped(ground, x0, z0, x1, z1);
    ground.height_generation += 1;
}

// The centre moves against the pointer, so the ground follows it: 10 pixels right at 0.5 units per
// pixel moves the centre 5 units left. Renewing the anchor makes each call apply only the movement
// since the last.
void pan_view() {
    const float k = world_units_per_pixel();
    editor_view_centre[0] += (editor_pan_anchor[0] - float(mouse_x)) * k;
    editor_view_centre[1] += (editor_pan_anchor[1] - float(mouse_y)) * k;
    editor_pan_anchor[0] = float(mouse_x);
    editor_pan_anchor[1] = float(mouse_y);
}

}  // namespace

void apply_editor_brush() {
    const int c = editor_tick;
    editor_tick = c + 1;
    // The counter advances on skipped calls too; a count of 0 acts at once, then every 32nd call
    // does.
    if (c % 32 != 0) return;
    terrain& ground = *editor_terrain;
    const int mode = current_editor_mode;
    float m[2];
    pointer_map_position(m);
    const float k = world_units_per_pixel();
    float trail[2] = {0, 0};
    if (mode == mode_smudge) {
        const float ax = editor_smudge_anchor[0] - m[0], az = editor_smudge_anchor[1] - m[1];
        const float l2 = ax * ax + az * az;
        // Until the pointer is a full unit away there is no usable direction. Returning here also
        // keeps the lock point, so the next piece still starts where the last one ended.
        if (l2 < 1) return;
        const float l = std::sqrt(l2);
        // The anchor is pulled along one unit behind the pointer, which makes trail point back
        // along the movement.
        editor_smudge_anchor[0] = m[0] + ax / l;
        editor_smudge_anchor[1] = m[1] + az / l;
        trail[0] = editor_smudge_anchor[0] - m[0];
        trail[1] = editor_smudge_anchor[1] - m[1];
        const float tl = std::hypot(trail[0], trail[1]);
        if (tl > 0) trail[0] /= tl, trail[1] /= tl;
    }
    float f[2] = {m[0], m[1]};
    // Starting from the last position turns the disc into a capsule, so fast pointer movement
    // leaves no gaps.
    if (editor_lock_point[0] >= 0) f[0] = editor_lock_point[0], f[1] = editor_lock_point[1];
    editor_lock_point[0] = m[0];
    editor_lock_point[1] = m[1];

    const float radius = float(panel_radius.value);
    const float outer = radius * k, inner = radius * float(panel_focus.value) * k;
    const float s = strength_factor();
    const float spacing = ground.spacing;
    const int last = ground.grid_size - 1;
    auto box_low = [&](float a, float b) { return clamp_index(saturated_floor((std::min(a, b) - outer) / spacing), last); };
    // Negating around the floor gives a ceiling. With spacing 2, pointer 21 and outer 8 the box
    // runs from 6.5 down to 6 and from 14.5 up to 15; the distance test below trims it.
    auto box_high = [&](float a, float b) { return clamp_index(-saturated_floor(-(std::max(a, b) + outer) / spacing), last); };
    const int j0 = box_low(f[0], m[0]), j1 = box_high(f[0], m[0]);
    const int i0 = box_low(f[1], m[1]), i1 = box_high(f[1], m[1]);
    smooth_kernel kernel;
    if (mode == mode_smooth) kernel.prepare(s);
    const float rate = std::clamp(s, 0.0f, 1.0f);
    const int submode = panel_submode.current;
    const int n = ground.grid_size;

    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const float p[2] = {float(j) * spacing, float(i) * spacing};
            const float r = distance_to_stroke(p, f, m);
            if (r >= outer) continue;
            float w = 1;
            if (r >= inner) {
                // Here inner <= r < outer, so the divisor is positive even with Focus at 1. The
                // weight falls smoothly from 1 to 0 and is 0.5 halfway.
                const float u = (r - inner) / (outer - inner);
                w = 2 * u * u * u - 3 * u * u + 1;
            }
            const std::size_t index = std::size_t(i) * std::size_t(n) + std::size_t(j);
            const float b = editor_backup_heights[index];
            float target = b;
            switch (mode) {
            case mode_raise: target = b + s; break;
            case mode_lower: target = b - s; break;
            case mode_smooth: target = kernel.target(ground, i, j); break;
            case mode_smudge: target = smudge_target(ground, p[0], p[1], trail, s); break;
            case mode_gradient_linear_paint: target = get_linear_gradient_value(p[0], p[1]); break;
            case mode_gradient_linear_add: target = b + get_linear_gradient_value(p[0], p[1]); break;
            case mode_gradient_radial_paint: target = get_radial_gradient_value(p[0], p[1]); break;
            case mode_gradient_radial_add: target = b + get_radial_gradient_value(p[0], p[1]); break;
            default: break;
            }
            float value = b + (target - b) * w;
            const float current = ground.heights[index];
            // Writes only what lies farther from the backup than the live height does. With b 10
            // and a live 15, 13 is skipped and 18 goes on.
            if (std::fabs(value - b) <= std::fabs(current - b)) continue;
            if (is_gradient_brush(mode)) {
                // Gradients approach their value in steps: from 10 to 20 at rate 0.25 the height
                // goes 12.5, 15, 17.5, 20, and the min or max stops it from overshooting.
                const float step = (value - b) * rate;
                value = step >= 0 ? std::min(value, current + step) : std::max(value, current + step);
            }
            // The limit is the backup height, not the live one.
            if (submode == submode_raise_only) value = std::max(value, b);
            else if (submode == submode_lower_only) value = std::min(value, b);
            set_terrain_height(ground, j, i, value);
        }
    note_terrain_edit(ground, j0, i0, j1, i1);
}

void apply_editor_snap() {
    const int c = editor_tick;
    editor_tick = c + 1;
    if (c % 16 != 0) return;
    terrain& ground = *editor_terrain;
    float m[2];
    pointer_map_position(m);
    const float s = strength_factor();
    int q = 0;
    while (q < 30 && ground.spacing * std::exp2(float(q)) < s) q += 1;
    const int e = 1 << q, last = ground.grid_size - 1;
    auto cell_from = [&](float v) {
        // e is a power of two, so the mask rounds down to a multiple of it, also for negative
        // cells. With spacing 1 and a factor of 8, q is 3, e is 8 and cell 21 starts its block at
        // 16.
        const int from = saturated_floor(v / ground.spacing) & ~(e - 1);
        return std::min(std::max(from, 0), last);
    };
    const int j0 = cell_from(m[0]), i0 = cell_from(m[1]);
    const int j1 = std::min(j0 + e, last), i1 = std::min(i0 + e, last);
    // Blocks 2^q cells wide take their heights from the level q steps coarser than the full grid.
    const int level = ground.grid_order - q;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) set_terrain_height(ground, j, i, get_level_height_at_cell(ground, level, j, i));
    note_terrain_edit(ground, j0 - 1, i0 - 1, j1 + 1, i1 + 1);
}

void update_editor() {
    if (!editor_terrain) return;
    // Catches terrain changes flagged outside the brushes; the pending test keeps the message from
    // being set again every tick.
    if ((editor_terrain->modified_flags & 4) && !editor_checkpoint_pending) {
        editor_checkpoint_pending = 1;
        editor_message = "Update needed!";
    }
    update_editor_hover();
    // Panning comes before the tools so that they convert the pointer with the new view centre.
    if (editor_panning) pan_view();
    if (editor_buttons == 0) return;
    if (editor_buttons >= editor_button_panel) {
        // A held row acts only while the pointer is still over it, so sliding off does not work a
        // neighbouring row. This needs the hover update above.
        if (editor_buttons - editor_button_panel == editor_row_under_mouse) activate_editor_row(pointer_drag_event);
        return;
    }
    const int mode = current_editor_mode;
    // Snap must be tested first, because its value also lies within the brush range tested next.
    if (mode == mode_snap)
        apply_editor_snap();
    else if (mode <= mode_gradient_radial_add)
        apply_editor_brush();
    else
        drag_editor_object();
}
