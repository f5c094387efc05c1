// The heads-up display: telemetry graphs, tachometer and gear, pit board
// and the bar of closing riders, name label, lean arc, track map and title.
#include "present/hud.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/series.h"
#include "present/menus.h"
#include "present/projection.h"
#include "present/race_info.h"
#include "sim/bike.h"
#include "sim/drivetrain.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

// Draws the race overlay for one viewed rider slot. draw_hud sets the overlay state, draws the
// parts that need a bike when the slot holds one, and then the track map and title in any case.
// Most parts push the matrix, place their origin with corner_origin, draw in their own units and
// pop again. The data comes from shared race state: the rider slots, the running order, the
// telemetry rings and the current terrain. The small formatting and geometry functions hold the
// calculations and take plain values.
float map_scale = 1;
// Entry 0 is the dial face, entry 1 the grid of gear symbols.
unsigned int gauge_textures[2] = {};
unsigned int hud_textures[2] = {};
// Starts at index 1, which draw_hud treats as switched on.
menu_choice opt_lean_indicator = {"Lean Indicator", no_yes_strings, 2, 1, {}};

namespace {

constexpr float white[4] = {1, 1, 1, 1};
constexpr float green[4] = {0, 1, 0, 1};
constexpr float red[4] = {1, 0, 0, 1};

// Gives null both for a slot number out of range and for an empty slot, so callers need a single
// check.
bike* slot_bike(int slot) { return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr; }

float gauge_unit() { return 0.23340251273656992f * view_half_height; }

// Identity, the origin at a corner of the window (sx, sy = +-1), depth -1.
void corner_origin(float sx, float sy, float scale) {
    // Replaces the current matrix instead of adding to it, so callers push before and pop after.
    // At depth -1 the window edges lie at view_half_width and view_half_height.
    glLoadIdentity();
    glTranslatef(sx * view_half_width, sy * view_half_height, -1);
    glScalef(scale, scale, scale);
}

// The texture is multiplied by the current colour, so callers set white to show it unchanged.
void bind_modulated(unsigned int texture) {
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void textured_vertex(float u, float v, float x, float y) {
    glTexCoord2f(u, v);
    glVertex3f(x, y, 0);
}

void draw_label(float r, float g, float b, const char* text) {
    draw_text_color(r, g, b, 1, text);
}

void draw_telemetry(void) {
    glPushMatrix();
    corner_origin(1, -1, gauge_unit());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    // Tracing starts at the write index, which puts the oldest sample of the ring at the left and
    // the newest at the right.
    const int first = telemetry_write_index;
    // Draws the position in white, then the speed on the same frame, shaded from green to red by
    // the weight ring.
    auto graph = [&](int position, int speed, int weight, float speed_scale) {
        glColor4fv(white);
        draw_telemetry_frame();
        glBegin(GL_LINE_STRIP);
        draw_telemetry_trace(telemetry_rings[position], nullptr, white, white, telemetry_ring_size, first, 1);
        glEnd();
        glBegin(GL_LINE_STRIP);
        draw_telemetry_trace(telemetry_rings[speed], telemetry_rings[weight], green, red, telemetry_ring_size, first,
                             speed_scale);
        glEnd();
    };
    glTranslatef(-4, 1, 0);
    // Rings 3 to 5 are the rear suspension. The scale of -1 turns the speed trace upside down,
    // with the frame edge at a speed of 1.
    graph(3, 4, 5, -1);
    glTranslatef(-3, 0, 0);
    // Rings 0 to 2 are the fork, drawn to the left of the rear graph; its speed reaches the frame
    // edge at 4.
    graph(0, 1, 2, -0.25f);
    glDisable(GL_BLEND);
    glTranslatef(1, 1, 0);
    glScalef(1.0f / 12, 1.0f / 12, 1.0f / 12);
    const char* const labels[2][3] = {{" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"},
                                      {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"}};
    const float* const colours[3] = {white, green, red};
    for (int group = 0; group < 2; ++group) {
        // Text units are a twelfth of a gauge unit, so 36 moves three units right to the other
        // graph, and 6 undoes the three downward steps of the first group.
        if (group == 1) glTranslatef(36, 6, 0);
        for (int k = 0; k < 3; ++k) {
            glTranslatef(0, -2, 0);
            draw_label(colours[k][0], colours[k][1], colours[k][2], labels[group][k]);
        }
    }
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void draw_tachometer(const bike& b) {
    glPushMatrix();
    corner_origin(1, -1, gauge_unit());
    // The dial spans -1 to 1, so one unit inwards makes it touch both window edges.
    glTranslatef(-1, 1, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bind_modulated(gauge_textures[0]);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    textured_vertex(0, 0, -1, 1);
    textured_vertex(0, 1, -1, -1);
    textured_vertex(1, 1, 1, -1);
    textured_vertex(1, 0, 1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    // Turning about the negative z axis makes positive angles clockwise.
    glRotatef(tachometer_needle_degrees(get_engine_rpm(b)), 0, 0, -1);
    glColor4f(0.75f, 0, 0, 1);
    glBegin(GL_TRIANGLES);
    glVertex3f(0, 0.75f, 0);
    glVertex3f(-0.1f, 0.25f, 0);
    glVertex3f(0.1f, 0.25f, 0);
    glEnd();
    glPopMatrix();
    float cu = 0, cv = 0;
    // Yields the upper left corner of the symbol's cell; the quad below adds a third in both
    // directions to cover it.
    gear_atlas_cell(get_rider_gear(b), cu, cv);
    constexpr float third = 1.0f / 3;
    bind_modulated(gauge_textures[1]);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    textured_vertex(cu, cv, -third, third);
    textured_vertex(cu, cv + third, -third, -third);
    textured_vertex(cu + third, cv + third, third, -third);
    textured_vertex(cu + third, cv, third, third);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPopMatrix();
}

// A slot that is not in the running order gives running_order_count, which callers must check
// before using it as an index.
int row_of_slot(int slot) {
    for (int r = 0; r < running_order_count; ++r)
        if (running_order[r].slot == slot) return r;
    return running_order_count;
}

}  // namespace

void closing_riders_text(const bike& b, int r, char* text, int size) {
    // Cleared first, so every early return leaves an empty string. The buffer must hold at least
    // one character.
    text[0] = 0;
    const int o = b.next_gate;
    const int f = first_lap_gate_count, l = lap_gate_count;
    // Needs another rider, a bike past the gates of the first lap and a valid lap length. A row
    // equal to the count is allowed and means the rider is not ranked.
    if (running_order_count <= 1 || o < f || l <= 0 || r > running_order_count) return;
    const int to = r < running_order_count ? running_order[r].last_gate_tick : 0;
    for (int i = 0; i < r && i < running_order_count; ++i) {
        const running_order_row& ahead = running_order[i];
        const int a = ahead.gates_passed, ta = ahead.last_gate_tick;
        if (a <= o) continue;
        // Takes the gate the other rider passed last and steps back whole laps until it lies
        // before this rider's next gate. With 12 gates a lap, o = 20 and a = 35, gate 34 goes back
        // two laps to gate 10.
        const int k = a - 1 - l * ((a - o - 1) / l + 1);
        const int t = get_rider_gate_tick(b, k);
        // Skips gates without a time, riders who passed before this one did, and passes more than
        // 15 seconds older than this rider's last gate.
        if (t < 0 || ta < t || (to - t) * time_step > 15) continue;
        // Seconds by which the other rider trails this one at that gate while being a lap or more
        // up. Gaps above 3 seconds are set to 0 and left out.
        double d = (ta - t) * time_step;
        if (d > 3) d = 0;
        const std::size_t length = std::strlen(text);
        bike* other = slot_bike(ahead.slot);
        // An entry takes at most 13 characters, so a reserve of 40 keeps it from being cut short.
        if (d > 0 && length + 40 <= 1023 && int(length) + 40 < size)
            std::snprintf(text + length, std::size_t(size) - length, " %.5s (%.1f) ",
                          other ? get_rider_number_text(*other) : "", d);
    }
}

void draw_centered_line(int line, const char* text, bool shadow) {
    begin_menu_lines(30);
    glTranslatef(0, -float(line), 0);
    // The window width in line units, with 30 lines to the height; a 4:3 window is 40 wide.
    const float width = 30 * view_half_width / view_half_height;
    if (shadow)
        draw_text_centered_shadow(1, 1, 1, 1, 0, width, text);
    else
        draw_text_centered(1, 1, 1, 1, 0, width, text);
    end_menu();
}

void draw_name_label(int slot) {
    if (slot < 0 || slot >= rider_slot_count) return;
    const char* name = rider_identities[slot].name;
    // Names appear just for slots in history mode that have a non-empty name.
    if (rider_slot_modes[slot] != mode_history || !name || !*name) return;
    draw_centered_line(28, name, true);
}

namespace {

void draw_lean_arc(const bike& b) {
    if (!current_terrain) return;
    dBodyID frame = get_rider_frame_body(b);
    const dReal* p = dBodyGetPosition(frame);
    std::array<float, 3> n{};
    get_terrain_face_normal(*current_terrain, float(p[0]), float(p[2]), n);
    dVector3 local;
    dBodyVectorFromWorld(frame, n[0], n[1], n[2], local);
    // The ground normal is first turned into the bike's own axes, so this is the lean against the
    // ground below, not against the vertical. It is 0 when the bike stands square to the surface.
    const float d = float(std::atan2(local[0], local[1]));
    glPushMatrix();
    corner_origin(0, 0, 0.9336100509462797f * view_half_height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    // About 36 degrees; beyond it the arc turns from black to red.
    const bool steep = std::fabs(d) > 0.6283185307179586f;
    // Alpha rises from 0 at the inner edge to 0.25 at the outer one, so the arc fades inwards.
    const float inner[4] = {steep ? 1.0f : 0.0f, 0, 0, 0}, outer[4] = {steep ? 1.0f : 0.0f, 0, 0, 0.25f};
    constexpr float half_pi = std::numbers::pi_v<float> / 2;
    // The arc starts at the horizontal and rises by the lean angle, on the left for positive
    // values and on the right for negative ones. At 0 it has no extent.
    if (d >= 0)
        draw_gauge_arc(d - half_pi, -1.5707964f, 0.5f, 1, inner, outer);
    else
        draw_gauge_arc(1.5707964f, d + half_pi, 0.5f, 1, inner, outer);
    glDisable(GL_BLEND);
    glPopMatrix();
}

// Emits vertices alone, so it must be called between glBegin(GL_QUADS) and glEnd.
void map_square(float x, float z, float h) {
    glVertex3f(x - h, 0, z - h);
    glVertex3f(x - h, 0, z + h);
    glVertex3f(x + h, 0, z + h);
    glVertex3f(x + h, 0, z - h);
}

// With k as one over the terrain size, world x and z become map coordinates from 0 to 1.
void map_point(const bike& b, float k, float& x, float& z) {
    const dReal* p = dBodyGetPosition(get_rider_frame_body(b));
    x = float(p[0]) * k;
    z = float(p[2]) * k;
}

void draw_track_map(int viewed) {
    // The size check also guards the division further down.
    if (!track_map_texture || !current_terrain || !(current_terrain->size > 0)) return;
    glPushMatrix();
    corner_origin(1, 1, map_scale * 0.46680502547313985f * view_half_height);
    glTranslatef(-1, 0, 0);
    // Lays the ground plane on the screen with z pointing down, so the map can use world x and z
    // with y at 0.
    glRotatef(90, 1, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bind_modulated(track_map_texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(0, 0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(0, 0, 1);
    glTexCoord2f(1, 1);
    glVertex3f(1, 0, 1);
    glTexCoord2f(1, 0);
    glVertex3f(1, 0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    const float k = 1 / current_terrain->size;
    float x = 0, z = 0;
    glBegin(GL_QUADS);
    glColor3f(0, 0, 0);
    // Black squares of twice the size go down first and leave a border around the coloured ones.
    // Dividing by map_scale keeps markers the same size on screen when the map grows.
    for (int s = 0; s < rider_slot_count; ++s)
        if (bike* b = rider_slots[s]) {
            map_point(*b, k, x, z);
            map_square(x, z, 0.015625f / map_scale);
        }
    // Goes from last to first, so the leader is drawn on top where riders overlap.
    for (int r = running_order_count - 1; r >= 0; --r) {
        bike* b = slot_bike(running_order[r].slot);
        if (!b) continue;
        // Tested before the position, so a leader who has finished turns grey rather than green.
        if (has_rider_finished(*b))
            glColor3f(0.25f, 0.25f, 0.25f);
        else if (r > 0)
            glColor3f(1, 1, 1);
        else
            glColor3f(0, 1, 0);
        map_point(*b, k, x, z);
        map_square(x, z, 0.0078125f / map_scale);
    }
    glEnd();
    if (bike* b = slot_bike(viewed)) {
        map_point(*b, k, x, z);
        const dReal* m = dBodyGetRotation(get_rider_frame_body(*b));
        glTranslatef(x, 0, z);
        // Elements 2 and 10 are the x and z parts of the frame's z axis, and their angle is the
        // heading. The arrow's tip lies at negative z, so it points away from that axis.
        glRotatef(float(std::atan2(m[2], m[10]) * 180 / std::numbers::pi), 0, 1, 0);
        const float e = 0.0234375f / map_scale, f = 0.01171875f / map_scale;
        // The second argument widens the shape: the black pass uses it to form an outline, and the
        // red pass with 0 covers the middle.
        auto arrow = [](float e2, float f2) {
            glVertex3f(0, 0, -(e2 + f2));
            glVertex3f(-(e2 + f2), 0, e2 + f2);
            glVertex3f(e2 + f2, 0, e2 + f2);
            glVertex3f(0, 0, -(e2 + f2));
            glVertex3f(-e2 / 2 - f2, 0, 2 * e2 + f2);
            glVertex3f(e2 / 2 + f2, 0, 2 * e2 + f2);
        };
        glBegin(GL_TRIANGLES);
        glColor3f(0, 0, 0);
        arrow(e, f);
        glColor3f(1, 0, 0);
        arrow(e, 0);
        glEnd();
    }
    glPopMatrix();
}

void draw_title() {
    const double t = current_tick * time_step;
    if (!(t < 3)) return;
    glPushMatrix();
    corner_origin(0, 0, 0.1f);
    // Opaque for the first two seconds, then fading: at 2.5 seconds alpha is 0.5, and at 3 the
    // title stops.
    const float alpha = std::clamp(float(3 - t), 0.0f, 1.0f);
    // Within a series the event name stands in for both the track name and the race length.
    if (entered_series >= 0) {
        const char* name = series_event_name(entered_series, entered_series_event);
        draw_text_centered_shadow(1, 1, 1, alpha, -10, 10, name ? name : "");
    } else {
        draw_text_centered_shadow(1, 1, 1, alpha, -10, 10, track_long_name ? track_long_name : "");
        glTranslatef(0, -1, 0);
        char length[64];
        format_race_length(length, sizeof length);
        draw_text_centered_shadow(1, 1, 1, alpha, -10, 10, length);
    }
    glPopMatrix();
}

}  // namespace

// Degrees clockwise from straight up: 0 rpm gives -135, 8000 gives 0 and 12000 gives 67.5.
float tachometer_needle_degrees(float rpm) { return (rpm * 0.000046875f - 0.375f) * 360; }

// Cells run along the rows of a 3 by 3 grid. Gear 4 lies in column 1, row 1, so u and v are both
// 1/3. Negative gears use cell 0, and gears from 9 up start over.
void gear_atlas_cell(int gear, float& u, float& v) {
    const int n = gear < 0 ? 0 : gear;
    u = float(n % 3) / 3;
    v = float((n / 3) % 3) / 3;
}

// Tenths are cut, not rounded: 83.456 seconds becomes 1:23.4.
void format_lap_time(char* out, int size, const char* prefix, float seconds) {
    const int ms = int(seconds * 1000);
    std::snprintf(out, std::size_t(size), "%s%d:%02d.%d", prefix, ms / 60000, ms / 1000 - 60 * (ms / 60000),
                  (ms % 1000) / 100);
}

void draw_gauge_arc(float a0, float a1, float r0, float r1, const float inner[4], const float outer[4]) {
    // About 62 segments to a full circle. A quarter gives n = 15 and so 16 segments; using n + 1
    // also avoids dividing by zero when both angles are equal.
    const int n = int(std::fabs(a1 - a0) * 9.867606471697512);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= n + 1; ++i) {
        const float t = a0 + (a1 - a0) * float(i) / float(n + 1);
        glColor4fv(inner);
        glVertex3f(r0 * std::sin(t), r0 * std::cos(t), 0);
        glColor4fv(outer);
        glVertex3f(r1 * std::sin(t), r1 * std::cos(t), 0);
    }
    glEnd();
}

void draw_telemetry_frame() {
    // The four sides of the frame and a zero line through the middle.
    static constexpr float lines[5][4] = {{-1, 1, -1, -1}, {-1, -1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {1, 0, -1, 0}};
    glBegin(GL_LINES);
    for (const auto& l : lines) {
        glVertex3f(l[0], l[1], 0);
        glVertex3f(l[2], l[3], 0);
    }
    glEnd();
}

// Emits vertices alone, so the caller opens and closes the line strip. Without weights the colour
// set beforehand stays in force.
void draw_telemetry_trace(const float* values, const float* weights, const float colour0[4], const float colour1[4],
                          int count, int first, float scale) {
    if (count <= 0) return;
    // A start outside the ring falls back to 0.
    int j = first >= 0 && first < count ? first : 0;
    for (int i = 0; i < count; ++i) {
        if (weights) {
            const float w = weights[j];
            glColor4f(colour0[0] + (colour1[0] - colour0[0]) * w, colour0[1] + (colour1[1] - colour0[1]) * w,
                      colour0[2] + (colour1[2] - colour0[2]) * w, colour0[3] + (colour1[3] - colour0[3]) * w);
        }
        // Spreads the samples from -1 to just short of 1, where i = count would lie, and holds
        // values inside the frame.
        glVertex3f(2.0f * float(i) / float(count) - 1, std::clamp(scale * values[j], -1.0f, 1.0f), 0);
        if (++j >= count) j = 0;
    }
}

void draw_timing_panel(int slot) {
    bike* b = slot_bike(slot);
    if (!b) return;
    const int r = row_of_slot(slot);
    const int laps = get_rider_lap_and_gate(*b).laps;
    char text[1024];
    glPushMatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    corner_origin(-1, -1, 0.6227179039811686f * view_half_height);
    bind_modulated(pit_board_texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    // The strip of texture from 0.1875 to 0.875 is as tall as the quad from 0.125 to 0.8125, so
    // the board keeps its proportions.
    textured_vertex(0, 0.1875f, 0, 0.8125f);
    textured_vertex(0, 0.875f, 0, 0.125f);
    textured_vertex(1, 0.875f, 1, 0.125f);
    textured_vertex(1, 0.1875f, 1, 0.8125f);
    glEnd();
    glTranslatef(0.37109375f, 0.6796875f, 0);
    glScalef(0.0703125f, 0.0703125f, 0.0703125f);
    draw_text_color(0, 0, 0, 1, get_rider_number_text(*b));
    glTranslatef(0, -2, 0);
    // Multiplies the scale already set, so the moves below are in larger text units.
    glScalef(1.25f, 1.25f, 1.25f);
    if (time_trial_mode)
        std::snprintf(text, sizeof text, "P%d", r + 1);
    else
        std::snprintf(text, sizeof text, "L%d P%d", laps + 1, r + 1);
    draw_text_color(0, 0, 0, 1, text);
    glTranslatef(0, -1, 0);
    // An unranked rider has no row to compare, so the gap is shown as zero.
    const int gap = r < running_order_count ? running_order_gap_ticks(running_order, running_order_count, r) : 0;
    std::snprintf(text, sizeof text, "%+.1f ", gap * time_step);
    draw_text_color(0, 0, 0, 1, text);
    glTranslatef(-2, -1, 0);
    // Outside time trials there is no last lap to show until the lap count exceeds 1.
    const float last = time_trial_mode ? float(time_trial_last_ticks * time_step)
                                       : (laps > 1 ? get_rider_lap_time(*b, laps) : 0.0f);
    // A time of 0 or less means none is shown. Its line is skipped, and the best time moves up
    // into its place.
    if (last > 0) {
        format_lap_time(text, sizeof text, "Last - ", last);
        std::strcat(text, " ");
        draw_text_color(0, 0, 0, 1, text);
        glTranslatef(0, -1, 0);
    }
    const float best = time_trial_mode ? float(time_trial_best_ticks * time_step)
                                       : get_rider_lap_time(*b, best_lap_index(*b));
    if (best > 0) {
        format_lap_time(text, sizeof text, "Best - ", best);
        draw_text_color(0, 0, 0, 1, text);
        glTranslatef(0, -1, 0);
    }
    closing_riders_text(*b, r, text, sizeof text);
    if (text[0]) {
        const float s = 0.06666666666666667f * view_half_height;
        // Drops the board's moves and scales, so the bar starts at the lower left corner of the
        // window.
        corner_origin(-1, -1, s);
        // The window's full width in bar units, so the bar reaches the right edge whatever the
        // aspect ratio.
        const float right = 2 * view_half_width / s;
        draw_quad_rgba(0, 0.5f, 1, 0.5f, 0, 0, right, 1);
        draw_text_centered(1, 1, 1, 1, 0, right, text);
    }
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void draw_hud(int slot) {
    set_overlay_gl_state();
    // An empty or invalid slot skips the rider's own gauges, while the map and title are still
    // drawn.
    if (bike* b = slot_bike(slot)) {
        if (telemetry_enabled) draw_telemetry();
        draw_tachometer(*b);
        draw_timing_panel(slot);
        draw_name_label(slot);
        if (opt_lean_indicator.current != 0) draw_lean_arc(*b);
    }
    draw_track_map(slot);
    draw_title();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}
