// Camera views: riding, look-at, camera path and track-side views, the
// running-order board and lap flag, and the camera helpers.
#include "present/camera_views.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "game/command_line.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/tick_driver.h"
#include "present/projection.h"
#include "present/scene.h"
#include "sim/bike.h"
#include "track/billboards.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

// Each view here works out an eye position, a 3x3 camera matrix and a field of view, and hands
// them to render_scene. The main view takes an active camera path first, then the chosen
// track-side camera, then the free camera. aim_trackside_camera moves a camera's pose on by one
// tick and keeps its turn rates in the camera for the next call, while render_main_view only reads
// that pose. The board and the lap flag both take their rows from listed_rows, so they agree on
// who leads.
dyn_array<camera_key> camera_keys;
int camera_path_active = 0;
trackside_camera free_camera = {{0, 0, 0}, 0, 0, 0, 0, 90, 0};

void place_free_camera_above(dBodyID body) {
    const dReal* p = dBodyGetPosition(body);
    free_camera.position[0] = float(p[0]);
    free_camera.position[1] = float(p[1]) + 5.0f;
    free_camera.position[2] = float(p[2]);
}

namespace {

constexpr float onboard_eye_low[3] = {0.0f, 0.5f, -0.4f};
constexpr float onboard_eye_high[3] = {0.0f, 1.0583830f, -1.1933695f};

void zero_camera_velocity() { camera_velocity[0] = camera_velocity[1] = camera_velocity[2] = 0.0f; }

// A key's camera matrix: the quaternion's rotation with rows 0 and 2
// negated, which matches set_matrix_from_yaw_pitch for the key's angles.
void matrix_from_key_rotation(float m[9], const float q[4]) {
    // The scalar part is stored last in the key but passed first here.
    set_matrix_from_quaternion(m, q[3], q[0], q[1], q[2]);
    // The matrix is row-major, so these indices are rows 0 and 2. Negating two rows keeps the
    // determinant, so the result is still a rotation.
    for (int i : {0, 1, 2, 6, 7, 8}) m[i] = -m[i];
}

// The Hermite curve from p1 to p2 with tangents from the neighbours.
float hermite(float p0, float p1, float p2, float p3, float a, float b, float f) {
    // a and b are the lengths of the neighbouring segments relative to this one, and each tangent
    // averages the slopes on its two sides. With p0 = 0, p1 = 10, p2 = 20 and a = 2, m1 is (10 +
    // 5) / 2 = 7.5. A zero ratio, as at either end of the path, gives a flat tangent instead of a
    // division by zero.
    const float m1 = a > 0 ? ((p2 - p1) + (p1 - p0) / a) / 2 : 0.0f;
    const float m2 = b > 0 ? ((p2 - p1) + (p3 - p2) / b) / 2 : 0.0f;
    return p1 + m1 * f + (3 * (p2 - p1) - 2 * m1 - m2) * f * f + (2 * (p1 - p2) + m1 + m2) * f * f * f;
}

// Corrects by one turn at most, which is enough for the difference of two angles that each lie
// within pi of zero.
float wrap_angle(float a) {
    if (a > std::numbers::pi_v<float>) return a - 2 * std::numbers::pi_v<float>;
    if (a < -std::numbers::pi_v<float>) return a + 2 * std::numbers::pi_v<float>;
    return a;
}

float move_toward(float value, float wanted, float step) {
    return value + std::clamp(wanted - value, -step, step);
}

// The rows the board lists: online in warm-up the local human is left out.
int listed_rows(const running_order_row* rows[rider_slot_count]) {
    // Both orders share running_order_count, which must not exceed rider_slot_count, the room in
    // rows. The pointers lead into the global arrays, so they show later changes there.
    const running_order_row* source = race_finished ? final_running_order : running_order;
    int listed = 0;
    for (int k = 0; k < running_order_count; ++k) {
        const running_order_row& row = source[k];
        // The slot range is tested before the slot indexes rider_slot_modes. Rows behind a hidden
        // one move up, and the board numbers them by their new place.
        const bool hidden = net_socket != -1 && row.slot >= 0 && row.slot < rider_slot_count &&
                            rider_slot_modes[row.slot] == mode_local_human && online_start_place == 160;
        if (!hidden) rows[listed++] = &row;
    }
    return listed;
}

const bike* slot_bike(int slot) { return slot >= 0 && slot < rider_slot_count ? rider_slots[slot] : nullptr; }

// Returns 0 when there is no bike or no such gate, which draw_board_entry reads as no time to
// compare.
int gate_tick(const bike* b, int g) { return b && g >= 0 && g < b->gate_ticks.count ? b->gate_ticks[g] : 0; }

// The width in units of which 40 span the view's height, matching begin_overlay_lines(40). A 16:9
// view is about 71.1 wide.
float board_width() { return view_half_width * 40.0f / view_half_height; }

void draw_board_entry(int k, int listed, const running_order_row* const* rows) {
    const running_order_row& row = *rows[k];
    const bike* b = slot_bike(row.slot);
    char text[32];
    draw_overlay_quad(0, 0, 0, 1, 0, 2, 21.5f, -1);
    std::snprintf(text, sizeof text, "%d", k + 1);
    draw_text_centered(1, 1, 1, 1, 0, 3, text);
    glPushMatrix();
    glTranslatef(3, 0, 0);
    draw_overlay_quad(1, 1, 1, 1, 0, 1, 3, 0);
    std::snprintf(text, sizeof text, "%3s", b ? get_rider_number_text(*b) : "");
    draw_text_centered(0, 0, 0, 1, 0, 3, text);
    glTranslatef(3, 0, 0);
    draw_overlay_quad(0, 0, 0, 1, 0, 1, 0.5f, 0);
    glTranslatef(0.5f, 0, 0);
    draw_overlay_quad(1, 1, 1, 1, 0, 1, 15, 0);
    const char* name = row.slot >= 0 && row.slot < rider_slot_count ? rider_identities[row.slot].name : nullptr;
    if (name) draw_text_color(0, 0, 0, 1, name);
    if (k > 0 && listed > 1) {
        const running_order_row& leader = *rows[0];
        int lead_tick, own_tick;
        // With equal gate counts the last ticks belong to the same gate. Otherwise the two are
        // compared at the last gate both have passed: counts of 12 and 10 give index 9. A count of
        // 0 gives index -1, for which gate_tick returns 0 and no gap is drawn.
        if (leader.gates_passed == row.gates_passed) {
            lead_tick = leader.last_gate_tick;
            own_tick = row.last_gate_tick;
        } else {
            const int g = std::min(leader.gates_passed, row.gates_passed) - 1;
            lead_tick = gate_tick(slot_bike(leader.slot), g);
            own_tick = gate_tick(b, g);
        }
        // Negative when this rider reached the gate after the leader. Ticks of 5000 and 5120 give
        // -120, shown as 120 times time_step.
        const int gap = lead_tick - own_tick;
        if (lead_tick > 0 && own_tick > 0 && gap < 0) {
            glTranslatef(0, -1, 0);
            std::snprintf(text, sizeof text, "%7.3f", double(-gap) * time_step);
            draw_text_color(1, 1, 1, 1, text);
        }
    }
    glPopMatrix();
}

}  // namespace

void onboard_eye_offset(float h, float offset[3]) {
    // A straight blend: 0 gives the low eye, 1 the high one, and 0.5 about (0, 0.779, -0.797). The
    // height is not clamped, so values outside 0 to 1 carry on along the same line.
    for (int i = 0; i < 3; ++i) offset[i] = onboard_eye_low[i] + h * (onboard_eye_high[i] - onboard_eye_low[i]);
}

void render_onboard_view(dBodyID body, int slot) {
    float offset[3];
    onboard_eye_offset(float(opt_first_person_height.value), offset);
    dVector3 world;
    dBodyGetRelPointPos(body, offset[0], offset[1], offset[2], world);
    const float eye[3] = {float(world[0]), float(world[1]), float(world[2])};
    const dReal* r = dBodyGetRotation(body);
    float m[9];
    // ODE pads each rotation row to four values, hence the stride of 4 on the source and 3 on the
    // copy.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) m[row * 3 + column] = float(r[row * 4 + column]);
    // Printed before the tilt below, so the x and z columns are the body's own axes.
    if (print_orientation)
        std::printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", current_tick * time_step,
                    double(eye[0]), double(eye[1]), double(eye[2]), double(m[0]), double(m[3]), double(m[6]),
                    double(m[2]), double(m[5]), double(m[8]));
    const double a = opt_first_person_angle.value * 0.017453292519943295;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    // Mixing columns 1 and 2 and leaving column 0 alone tilts the view about the body's own x
    // axis, whatever way the body is turned.
    for (int row = 0; row < 3; ++row) {
        const float m1 = m[row * 3 + 1], m2 = m[row * 3 + 2];
        m[row * 3 + 1] = m1 * c - m2 * s;
        m[row * 3 + 2] = m1 * s + m2 * c;
    }
    const dReal* v = dBodyGetLinearVel(body);
    // The riding eye moves with the body, so it takes the body's velocity, where the look-at and
    // track-side views set zero.
    for (int i = 0; i < 3; ++i) camera_velocity[i] = float(v[i]);
    render_scene(eye, m, float(opt_fov.value), slot);
}

void render_look_at_view(const float eye[3], const float target[3]) {
    float m[9];
    set_matrix_look_at(m, eye, target);
    zero_camera_velocity();
    render_scene(eye, m, float(opt_fov.value), -1);
}

void compute_camera_path(int tick, float position[3], float matrix[9], float& fov) {
    const int count = camera_keys.count;
    int i = 0;
    while (i < count && camera_keys[i].tick <= tick) ++i;
    // i is the first key later than tick. Before the first key, and from the last one on, the end
    // key's pose is held.
    if (i == 0 || i == count) {
        const camera_key& key = camera_keys[i == 0 ? 0 : count - 1];
        std::copy(key.position, key.position + 3, position);
        matrix_from_key_rotation(matrix, key.rotation);
        fov = key.fov;
        return;
    }
    // At either end the missing neighbour is replaced by the end key itself. That makes its ratio
    // 0, so the path eases out of the first key and into the last.
    const camera_key& k0 = camera_keys[std::max(i - 2, 0)];
    const camera_key& k1 = camera_keys[i - 1];
    const camera_key& k2 = camera_keys[i];
    const camera_key& k3 = camera_keys[std::min(i + 1, count - 1)];
    // Keys read from a file may lie any int ticks apart: the differences
    // are taken in doubles, where they cannot overflow.
    const double d = double(k2.tick) - k1.tick;
    // The search leaves k1.tick <= tick < k2.tick. For keys at 0, 100 and 300 and tick 150, d is
    // 200, f is 0.25, a is 0.5 and b is 0.
    const float f = d != 0 ? std::clamp(float((double(tick) - k1.tick) / d), 0.0f, 1.0f) : 0.0f;
    const float a = d > 0 ? float((double(k1.tick) - k0.tick) / d) : 0.0f;
    const float b = d > 0 ? float((double(k3.tick) - k2.tick) / d) : 0.0f;
    auto curve = [&](float p0, float p1, float p2, float p3) { return d > 0 ? hermite(p0, p1, p2, p3, a, b, f) : p1; };
    for (int c = 0; c < 3; ++c)
        position[c] = curve(k0.position[c], k1.position[c], k2.position[c], k3.position[c]);
    // q and -q are the same rotation, but blending across opposite signs would swing the long way
    // round. Each key is flipped where needed to lie on k2's side.
    auto aligned = [&](const camera_key& key, float q[4]) {
        float dot = 0;
        for (int c = 0; c < 4; ++c) dot += key.rotation[c] * k2.rotation[c];
        for (int c = 0; c < 4; ++c) q[c] = dot < 0 ? -key.rotation[c] : key.rotation[c];
    };
    float q0[4], q1[4], q3[4], q[4];
    aligned(k0, q0);
    aligned(k1, q1);
    aligned(k3, q3);
    float length = 0;
    for (int c = 0; c < 4; ++c) {
        q[c] = curve(q0[c], q1[c], k2.rotation[c], q3[c]);
        length += q[c] * q[c];
    }
    // Blending the components separately does not keep unit length, which a rotation quaternion
    // needs.
    length = std::sqrt(length);
    if (length > 0)
        for (float& component : q) component /= length;
    matrix_from_key_rotation(matrix, q);
    // The field of view is blended linearly, so it cannot overshoot the two keys' values.
    fov = k1.fov + (k2.fov - k1.fov) * f;
}

void render_main_view() {
    // The count test meets compute_camera_path's need for at least one key. A path view returns
    // before the board and flag are drawn.
    if (camera_path_active && camera_keys.count > 0) {
        float position[3], m[9], fov;
        compute_camera_path(current_tick, position, m, fov);
        render_scene(position, m, fov, -1);
        return;
    }
    // An index outside the list falls back to the free camera. The overlays below depend only on
    // the choice not being negative.
    const bool chosen = trackside_camera_choice >= 0 && trackside_camera_choice < trackside_cameras.count;
    const trackside_camera& camera = chosen ? trackside_cameras[trackside_camera_choice] : free_camera;
    float m[9];
    set_matrix_from_yaw_pitch(m, camera.pitch, camera.yaw);
    zero_camera_velocity();
    render_scene(camera.position, m, camera.fov, -1);
    if (trackside_camera_choice >= 0) {
        draw_running_order_board();
        draw_lap_flag();
    }
}

int running_order_board_entries(float start_x, float width) {
    // A projection without extent gives no width: one entry, never a hang.
    if (!(width >= start_x)) return 1;
    // The cap applies before the conversion, so an infinite width still fits an int. From -10.75
    // to 71.1 the quotient is about 3.8, giving 4 entries that end at 75.25.
    return int(std::min((width - start_x) / 21.5f, 1000.0f)) + 1;
}

void draw_running_order_board() {
    const running_order_row* rows[rider_slot_count];
    const int listed = listed_rows(rows);
    const float width = board_width();
    const float s = float(wall_clock * 0.5);
    const float n = std::floor(s);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    begin_overlay_lines(40);
    glTranslatef(0, -0.25f, 0);
    // The board slides left by one entry for every 2 units of wall_clock. When n steps up, x jumps
    // back one entry as item moves on by one, so the motion looks unbroken. At wall_clock 5, s is
    // 2.5, n is 2 and x is -10.75.
    float x = (n - s) * 21.5f;
    // The extra place is a blank entry between the last rider and the first. It also keeps the
    // divisor above zero when nobody is listed.
    int item = int(std::fmod(double(n), double(listed + 1)));
    const int entries = running_order_board_entries(x, width);
    for (int e = 0; e < entries; ++e) {
        glPushMatrix();
        glTranslatef(x, 0, 0);
        if (item < listed)
            draw_board_entry(item, listed, rows);
        else
            draw_overlay_quad(0, 0, 0, 1, 0, 2, 21.5f, -1);
        glPopMatrix();
        x += 21.5f;
        item = item < listed ? item + 1 : 0;
    }
    end_overlay_lines();
}

// Counts the laps the leading listed row has completed. The first lap has its own gate count: with
// 8 gates for it and 10 per later lap, 8 to 17 gates passed give 1 and 18 give 2. The
// lap_gate_count test prevents a division by zero.
static int lap_flag_lap() {
    const running_order_row* rows[rider_slot_count];
    const int listed = listed_rows(rows);
    if (listed == 0 || rows[0]->gates_passed < first_lap_gate_count || lap_gate_count <= 0) return 0;
    return (rows[0]->gates_passed - first_lap_gate_count) / lap_gate_count + 1;
}

void draw_lap_flag() {
    const int e = lap_flag_lap();
    begin_overlay_lines(40);
    glTranslatef(board_width() - 5, -1.25f, 0);
    // The leader is riding lap e + 1. In a 5-lap race the flag is green up to e = 3, white with
    // "Lap 5" at e = 4, and chequered from e = 5.
    if (e < race_lap_count) {
        const float g = e == race_lap_count - 1 ? 1.0f : 0.0f;
        draw_overlay_quad(g, 1, g, 1, 0, 1, 5, 0);
        char text[32];
        std::snprintf(text, sizeof text, "Lap %d", e + 1);
        draw_text_centered(0, 0, 0, 1, 0, 5, text);
    } else {
        draw_overlay_quad(1, 1, 1, 1, 0, 1, 5, 0);
        draw_overlay_quad(0, 0, 0, 1, 0, 1, 1.25f, 0.5f);
        draw_overlay_quad(0, 0, 0, 1, 1.25f, 0.5f, 2.5f, 0);
        draw_overlay_quad(0, 0, 0, 1, 2.5f, 1, 3.75f, 0.5f);
        draw_overlay_quad(0, 0, 0, 1, 3.75f, 0.5f, 5, 0);
    }
    end_overlay_lines();
}

float average_terrain_height_near(const terrain& ground, float x, float z, float r) {
    const float s = ground.spacing;
    const int n = ground.grid_size;
    // Written as !(s > 0) so that a spacing that is not a number is refused too.
    if (!ground.heights || n <= 0 || !(s > 0)) return 0.0f;
    auto sample = [&](int column, int row) {
        return ground.heights[std::clamp(row, 0, n - 1) * n + std::clamp(column, 0, n - 1)];
    };
    // Rounding outwards takes in each column and row nearer than r + s, which covers all samples
    // that can have weight.
    const int c0 = int(std::floor((x - r) / s)), c1 = int(std::ceil((x + r) / s));
    const int r0 = int(std::floor((z - r) / s)), r1 = int(std::ceil((z + r) / s));
    float total = 0, weights = 0;
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) {
            const float dx = float(column) * s - x, dz = float(row) * s - z;
            const float d2 = dx * dx + dz * dz;
            // The weight falls from 1 at r to 0 at r + s, so samples fade in and out as the point
            // moves. With s = 1 and r = 2, a sample 2.25 away weighs 0.75.
            float w = 0;
            if (d2 < r * r)
                w = 1;
            else if (d2 < (r + s) * (r + s))
                w = (r + s - std::sqrt(d2)) / s;
            if (w > 0) {
                total += w * sample(column, row);
                weights += w;
            }
        }
    return weights > 0 ? total / weights : sample(c0, r0);
}

void aim_trackside_camera(trackside_camera& camera, const float* controls, const float p[3], const float v[3],
                          int snap) {
    const float dt = float(time_step);
    const float pi = std::numbers::pi_v<float>;
    float wanted_yaw_rate, wanted_pitch_rate, yaw_rate = camera.yaw_rate, pitch_rate = camera.pitch_rate;
    if (trackside_follow) {
        const float d[3] = {p[0] - camera.position[0], p[1] - camera.position[1], p[2] - camera.position[2]};
        const float dx = d[0] + v[0] * dt, dz = d[2] + v[2] * dt;
        const float yaw_to = std::atan2(d[0], d[2]);
        // The rate at which the target's bearing turns, judged from its place one tick ahead.
        // Without the wrap, a bearing going from 3.14 to -3.13 would read as almost a full turn
        // back instead of about 0.013 forward.
        const float lead_yaw = std::clamp(wrap_angle(std::atan2(dx, dz) - yaw_to) / dt, -6.2831855f, 6.2831855f);
        const float yaw = snap ? yaw_to : camera.yaw;
        const float e = wrap_angle(yaw_to - yaw);
        // The lead counts when it turns the way the error does (either way
        // when there is no error), so a crossing and its mirror image match.
        wanted_yaw_rate = std::clamp(e, -1.5707964f, 1.5707964f) + (lead_yaw * e >= 0 ? lead_yaw : 0.0f);
        const float pitch_to = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
        const float predicted = std::atan2(d[1] + v[1] * dt, std::sqrt(dx * dx + dz * dz));
        const float lead_pitch = std::clamp((predicted - pitch_to) / dt, -6.2831855f, 6.2831855f);
        const float pitch = snap ? pitch_to : camera.pitch;
        const float g = pitch_to - pitch;
        wanted_pitch_rate = (lead_pitch * g >= 0 ? lead_pitch : 0.0f) + g * pi / 4;
        // A snap also starts at the wanted rates, so the camera does not have to build up speed
        // from the rates it had before.
        if (snap) {
            camera.yaw = yaw_to;
            camera.pitch = pitch_to;
            yaw_rate = wanted_yaw_rate;
            pitch_rate = wanted_pitch_rate;
        }
        if (camera.autofovsize > 0) {
            const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Twice the arctangent, in degrees: a size of 10 at distance 100 gives about 11.4.
            const float wanted = std::atan2(camera.autofovsize, distance) * 360.0f / pi;
            if (snap) {
                camera.fov = wanted;
            } else {
                const float difference = camera.fov - wanted;
                // The step grows with the error, and the added 1 lets the last part finish. The
                // max and min below stop at the wanted value, so the zoom does not swing past it.
                const float step = (2 * std::fabs(difference) + 1) * dt;
                camera.fov = wanted + (difference > 0 ? std::max(difference - step, 0.0f)
                                                      : std::min(difference + step, 0.0f));
            }
        }
    } else {
        wanted_yaw_rate = controls[0] * 1.1780972450961724f;
        wanted_pitch_rate = controls[4] * pi / 4;
    }
    // Each rate changes by at most pi * dt per tick, and the new rate already moves the pose in
    // this tick.
    camera.yaw_rate = move_toward(yaw_rate, wanted_yaw_rate, pi * dt);
    camera.pitch_rate = move_toward(pitch_rate, wanted_pitch_rate, pi * dt);
    // Keeping yaw within pi of zero keeps the next tick's error in wrap_angle's reach.
    camera.yaw = wrap_angle(camera.yaw + camera.yaw_rate * dt);
    camera.pitch = std::clamp(camera.pitch + camera.pitch_rate * dt, -1.5707964f, 1.5707964f);
}
