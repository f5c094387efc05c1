// The race information overlay: the results table with its penalty lines
// and the column of single lines beside it.
#include "present/race_info.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/model_draw.h"
#include "game/command_line.h"
#include "game/frame_loop.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/rider_controls.h"
#include "present/menu_widgets.h"
#include "present/scene.h"
#include "sim/bike.h"
#include "track/globals.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>

// Draws the overlay with the GL matrix as its text cursor: text goes at the origin and next_line
// moves the origin down by one. draw_race_info opens the frame, picks the live or the final order,
// draws the results table once the rider in the first row has finished, and then prints the single
// lines, to the right of the table if there is one. Helpers must therefore leave the matrix where
// the next text belongs. Drawing also changes state: it restarts the frame time extremes and
// raises the render maxima.
int render_stat_maxima[6] = {};

namespace {

// Gives null for a slot out of range as well as for one without a bike, so callers need a single
// test.
bike* slot_bike(int slot) { return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr; }

void next_line() { glTranslatef(0, -1, 0); }

void single_line(const char* text) {
    draw_text_grey_shadow(text);
    next_line();
}

// Laps of a row's gates passed.
int laps_of_gates(int gates) {
    if (gates < first_lap_gate_count || lap_gate_count <= 0) return 0;
    // The first lap may have its own gate count. With 5 gates in the first lap and 10 in the later
    // ones, 5 to 14 gates make 1 lap and 15 make 2. The test above also keeps a zero lap count
    // from being the divisor.
    return (gates - first_lap_gate_count) / lap_gate_count + 1;
}

// Finds penalties by comparing the final order with the rider's own gate record: laps missing from
// the row were taken away, and a later last tick is added time. Nothing is stored as a penalty
// here.
void draw_penalty_lines() {
    for (int i = 0; i < running_order_count; ++i) {
        const running_order_row& row = final_running_order[i];
        bike* b = slot_bike(row.slot);
        if (!b) continue;
        const int next = get_rider_next_gate(*b);
        // No gate passed means there is no tick at next - 1 to read.
        if (next == 0) continue;
        const int t = get_rider_gate_tick(*b, next - 1);
        const int laps_taken = get_rider_lap_and_gate(*b).laps - laps_of_gates(row.gates_passed);
        // A row whose tick is not later than the rider's own prints nothing, even if its lap count
        // differs.
        if (row.last_gate_tick <= t) continue;
        char text[256];
        // n keeps the length so far, so the optional lap part and the seconds are appended to the
        // same line.
        int n = std::snprintf(text, sizeof text, "%3s penalized ", get_rider_number_text(*b));
        if (laps_taken > 0)
            n += std::snprintf(text + n, sizeof text - std::size_t(n), "%d %s ", laps_taken, laps_taken == 1 ? "lap" : "laps");
        std::snprintf(text + n, sizeof text - std::size_t(n), "%.2f seconds for cutting track",
                      (row.last_gate_tick - t) * time_step);
        draw_text_shadow(1, 0, 0, 1, text);
        next_line();
    }
}

void draw_results_table(const running_order_row* rows, int n, int slot) {
    glPushMatrix();
    glTranslatef(0.25f, -0.25f, 0);
    draw_quad_rgba(0, 0, 0, 0.25f, 0, -0.5f, 19, 1);
    draw_text_centered_shadow(1, 1, 1, 1, 0, 19, race_finished ? "Final Results" : "Unofficial Results");
    // The headings are drawn at half size, so their x values run to 38 to span the 19 units of the
    // table. The scale by 2 below restores full size for the rows.
    glScalef(0.5f, 0.5f, 0.5f);
    next_line();
    const struct {
        const char* head;
        float x0, x1;
    } heads[] = {{"Pos.", 0, 4}, {"No.", 4, 8}, {"Lap", 8, 12.5f}, {"Gap", 12.5f, 23}, {"Best Time", 23, 33}, {"BLap", 33, 38}};
    for (const auto& h : heads) draw_text_centered_shadow(1, 1, 1, 1, h.x0, h.x1, h.head);
    glScalef(2, 2, 2);
    next_line();
    int drawn = 0;
    for (int i = 0; i < n; ++i) {
        bike* b = slot_bike(rows[i].slot);
        // Before the race is over only riders who have finished are listed.
        if (!b || !(race_finished || has_rider_finished(*b))) continue;
        drawn += 1;
        const float c = rows[i].slot == slot ? 1.0f : 0.75f;
        // Stripes follow the rows drawn, not i, so they still alternate when riders are skipped.
        // The position shown stays i + 1.
        if (drawn % 2 == 0) draw_quad_rgba(1, 1, 1, 0.25f, 0, 0, 19, 1);
        char text[64];
        auto cell = [&](float x) { draw_text_right_shadow(c, c, c, 1, x, text); };
        std::snprintf(text, sizeof text, "%d", i + 1);
        cell(1.5f);
        std::snprintf(text, sizeof text, "%3s", get_rider_number_text(*b));
        cell(4);
        std::snprintf(text, sizeof text, "L%d", laps_of_gates(rows[i].gates_passed));
        cell(6.25f);
        const int d = running_order_gap_ticks(rows, n, i);
        // The gap is to the row above, not to the leader, and comes back negative for a rider who
        // is behind. A positive value, as for the leader, is shown as 0.
        std::snprintf(text, sizeof text, "%7.3f", (d <= 0 ? -d : 0) * time_step);
        cell(11);
        const int best = best_lap_index(*b);
        const int ms = int(get_rider_lap_time(*b, best) * 1000);
        // Splits milliseconds: 83456 gives 1 minute, 83 - 60 = 23 seconds and 456, shown as
        // 1:23.456.
        std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000), ms % 1000);
        cell(16.5f);
        std::snprintf(text, sizeof text, "(%d)", best);
        cell(19);
        next_line();
    }
    if (race_finished) {
        // Measured to the last gate of the first row; rows[0] exists because the table is drawn
        // only for a non-empty order.
        const int ms = int(float((rows[0].last_gate_tick - race_start_tick) * time_step) * 1000);
        char text[64];
        std::snprintf(text, sizeof text, "Total Race Time: %d:%02d.%03d", ms / 60000, ms / 1000 - 60 * (ms / 60000),
                      ms % 1000);
        draw_text_shadow(0.75f, 0.75f, 0.75f, 1, text);
        glTranslatef(0, -2, 0);
        glScalef(0.5f, 0.5f, 0.5f);
        draw_penalty_lines();
        glScalef(2, 2, 2);
        glTranslatef(0, -0.5f, 0);
    }
    // Drops the moves made for the rows, however many there were; the shift after it places the
    // single lines beside the table.
    glPopMatrix();
    glTranslatef(19.5f, 0, 0);
}

}  // namespace

// Returns the other row's tick minus this row's, where the other is the row above, or the second
// row for the leader. Zero also stands for a bad index, a lone rider or a missing time.
int running_order_gap_ticks(const running_order_row* rows, int count, int i) {
    if (count < 2 || i < 0 || i >= count) return 0;
    const running_order_row& row = rows[i];
    const running_order_row& other = rows[i == 0 ? 1 : i - 1];
    int mine = row.last_gate_tick, theirs = other.last_gate_tick;
    if (row.gates_passed != other.gates_passed) {
        // Riders on different gates are compared at the last gate both have passed. With 12 and 14
        // gates that is index 11; ticks 3000 for this row and 2900 for the other give -100.
        const int m = row.gates_passed < other.gates_passed ? row.gates_passed : other.gates_passed;
        bike* b = slot_bike(row.slot);
        bike* o = slot_bike(other.slot);
        mine = b ? get_rider_gate_tick(*b, m - 1) : -1;
        theirs = o ? get_rider_gate_tick(*o, m - 1) : -1;
    }
    if (mine <= 0 || theirs <= 0) return 0;
    return theirs - mine;
}

// The first lap is never a candidate, so the search starts at lap 2 and 0 means no lap to show. A
// time of 0 counts as missing: laps 2 to 4 at 0, 61 and 59 seconds give lap 4. Equal times keep
// the earlier lap.
int best_lap_index(const bike& b) {
    const int laps = get_rider_lap_and_gate(b).laps;
    if (laps <= 1) return 0;
    int best = 2;
    for (int i = 3; i <= laps; ++i) {
        const float tb = get_rider_lap_time(b, best), ti = get_rider_lap_time(b, i);
        if (tb == 0)
            best = i;
        else if (ti != 0 && tb > ti)
            best = i;
    }
    return best;
}

int format_race_length(char* out, int size) {
    if (race_duration_ticks > 0) {
        // Adding 0.5 before the cut rounds to the nearest minute, which hides small errors from
        // the tick conversion.
        const int minutes = int(race_duration_ticks * time_step / 60 + 0.5);
        if (race_extra_laps > 0) return std::snprintf(out, std::size_t(size), "%d minutes + %d laps", minutes, race_extra_laps);
        return std::snprintf(out, std::size_t(size), "%d minutes", minutes);
    }
    return std::snprintf(out, std::size_t(size), "%d laps", race_extra_laps);
}

void draw_race_info(int slot) {
    begin_menu_lines(50);
    const running_order_row* rows = race_finished ? final_running_order : running_order;
    const int n = running_order_count;
    bike* first = n > 0 ? slot_bike(rows[0].slot) : nullptr;
    if (first && has_rider_finished(*first)) draw_results_table(rows, n, slot);
    char text[256];
    // Taken from one frame time rather than an average: 0.02 seconds reads as 50. A value of 0
    // would divide by zero, hence the test.
    const int fps = max_frame_advance > 0 ? int(1 / max_frame_advance) : 0;
    // Both extremes restart on every draw, even with the FPS line off, so that a reading covers
    // only the time since the last overlay.
    max_frame_advance = 0;
    min_frame_advance = 1.0;
    if (draw_fps) {
        std::snprintf(text, sizeof text, "FPS - %d", fps);
        single_line(text);
    }
    if (draw_time) {
        int t = current_tick - race_start_tick;
        // Ticks before the start would give a negative time, so the clock is held at 0.
        if (t < 0) t = 0;
        const float s = float(t * time_step);
        const int ms = int(s * 1000);
        std::snprintf(text, sizeof text, "Time - %d:%02d.%d ", ms / 60000, ms / 1000 - 60 * (ms / 60000), (ms % 1000) / 100);
        single_line(text);
    }
    // Needs an open socket, and a slot in range because it indexes rider_identities.
    if (draw_ping && net_socket != -1 && local_rider_slot >= 0 && local_rider_slot < rider_slot_count) {
        std::snprintf(text, sizeof text, "Ping - %dms (%dms offset)",
                      int(rider_identities[local_rider_slot].ping * time_step * 1000),
                      int((net_server_tick - current_tick) * time_step * 1000));
        single_line(text);
    }
    if (bike* b = slot_bike(slot); draw_speed && b) {
        const dReal* v = dBodyGetLinearVel(get_rider_frame_body(*b));
        const float x = float(v[0]), y = float(v[1]), z = float(v[2]);
        // Uses all three components, so a falling bike shows speed too.
        std::snprintf(text, sizeof text, "Speed - %.2f", std::sqrt(x * x + y * y + z * z) * 0.6818181872367859);
        single_line(text);
    }
    if (draw_render_stats) {
        const int ground = current_terrain ? current_terrain->stat_ground_polygons : 0;
        const int decals = current_terrain ? current_terrain->stat_decals : 0;
        // The order here is tied to render_stat_maxima and to the index numbers in stats, which
        // print in a different order. The maxima rise only while these lines are shown.
        const int now[6] = {shader_switch_count, texture_change_count, drawn_billboard_count, drawn_triangle_count, decals, ground};
        for (int i = 0; i < 6; ++i)
            if (now[i] > render_stat_maxima[i]) render_stat_maxima[i] = now[i];
        const struct {
            const char* format;
            int index;
        } stats[] = {{"Ground polygons - %d max=%d", 5}, {"Model polygons - %d max=%d", 3}, {"Billboards - %d max=%d", 2},
                     {"Decals - %d max=%d", 4},          {"Texture Changes - %d max=%d", 1}, {"Shader Changes - %d max=%d", 0}};
        for (const auto& s : stats) {
            std::snprintf(text, sizeof text, s.format, now[s.index], render_stat_maxima[s.index]);
            single_line(text);
        }
    }
    if (bike_setup_choices[aid_sticky_sit_dab]->current == 1 && dab_active) single_line("Dabbing!");
    for (int l = message_lines_shown; l >= 1; --l) {
        // Walks from the oldest shown message to the newest. With next at 2, l = 4 and a ring of
        // 16, -2 wraps to 14.
        int i = message_ring_next - l;
        if (i < 0) i += message_ring_size;
        if (i >= 0 && i < message_ring_size) single_line(message_ring[i]);
    }
    end_menu();
}
