// The frame loop: view fix-up, one drawn view with its overlays, sound, the
// frame advance (lock-fps, warp, the 128 fps cap and the 0.125 s cap), the
// fixed ticks, the warp rotation and the terrain upkeep.
#include "game/frame_loop.h"

#include "core/messages.h"
#include "editor/editor_view.h"
#include "game/controls.h"
#include "game/ghost_rule.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/test_script.h"
#include "game/tick_driver.h"
#include "kevo/kevo.h"
#include "present/cameras.h"
#include "present/engine_sound.h"
#include "present/engine_voice.h"
#include "present/hud.h"
#include "present/loading_screen.h"
#include "present/menus.h"
#include "present/views.h"
#include "sim/bike.h"
#include "track/terrain.h"
#include "track/terrain_brushes.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Draws a frame, measures how long it took and runs fixed simulation ticks until the simulation
// has caught up. advance_time turns clock time into an advance and adds it to loop.target_time;
// run_frame_loop then calls run_tick while loop.simulated_time is behind that target. The view is
// corrected before it is drawn, so the drawing code can rely on view_mode matching the track and
// the viewed rider. Warp runs also start the next race from here once the leader has done the
// laps.
loop_state loop;
int quit_requested = 0;
int window_width = 0, window_height = 0;
int mouse_x = 0, mouse_y = 0;
double min_frame_advance = 1e9, max_frame_advance = 0;
int frame_time_histogram[8] = {};

double clock_seconds() {
    int s = 0, us = 0;
    kevo_get_time(s, us);
    return s + us * 1e-6;
}

// The negated test also turns away a NaN. The rest is split for the call: 1.25 becomes 1 second
// and 250000 microseconds.
void sleep_seconds(double seconds) {
    if (!(seconds > 0)) return;
    double whole = std::floor(seconds);
    kevo_sleep(int(whole), int((seconds - whole) * 1e6));
}

// A frame of three ticks fails the limits of one and two ticks and passes that of four, so it
// lands in bucket 2; 64 ticks or more go to bucket 7.
int frame_time_bucket(double elapsed) {
    for (int k = 0; k < 7; ++k)
        if (elapsed < time_step * double(1 << k)) return k;
    return 7;
}

double advance_after_sleep(double elapsed) { return std::min(elapsed, 0.125); }

// Locked frames win over warp. At 50 fps a frame that took 0.005 s sleeps 0.015 s and advances
// 0.02 s; one that took 0.03 s still advances 0.02 s, so the simulation may fall behind the clock
// but its steps stay equal.
frame_advance compute_frame_advance(double elapsed, double lock_fps, int warp, int online) {
    if (!online && lock_fps > 0) {
        double frame = 1.0 / lock_fps;
        return {frame, elapsed < frame ? frame - elapsed : 0.0};
    }
    if (!online && warp) return {100 * time_step, 0.0};
    return {advance_after_sleep(elapsed), elapsed < time_step ? time_step - elapsed : 0.0};
}

// The factor is 1 at zero lag and moves smoothly to either side. Half a second ahead of the server
// gives 0.75, and a full second or more gives the floor of 0.5. When behind, it may reach 4 before
// the start, but during the race only 1.125, reached at 0.125 s of lag.
double online_advance_factor(int server_tick, int tick, int start_tick) {
    double lag = time_step * double(server_tick - tick - 1);
    if (lag < 0) return 0.5 + 0.5 * std::clamp(lag + 1, 0.0, 1.0);
    if (tick < start_tick) return 1 + 3 * std::clamp(lag, 0.0, 1.0);
    return 1 + 0.125 * std::clamp(8 * lag, 0.0, 1.0);
}

namespace {

bool slot_is_local_human(int slot) {
    return slot >= 0 && slot < rider_slot_count && rider_slot_modes[slot] == mode_local_human;
}

bike* viewed_bike() { return viewed_slot >= 0 && viewed_slot < rider_slot_count ? rider_slots[viewed_slot] : nullptr; }

// The order matters, as later rules override earlier ones: without a viewed bike even the editor
// gives way to the track-side view, and without a track nothing but view_no_track remains.
void fix_up_view() {
    int& v = loop.view_mode;
    if (track_dir && v == view_no_track) v = view_riding;
    if (slot_is_local_human(viewed_slot) && v != view_editor && v != view_riding && v != view_chase) v = view_riding;
    if (!viewed_bike()) v = view_trackside;
    if (!track_dir) v = view_no_track;
}

void draw_chase_view(bike& b) {
    float h = float(opt_third_person_height.value), d = float(opt_third_person_distance.value);
    dBodyID frame = get_rider_frame_body(b);
    dVector3 p;
    dBodyGetRelPointPos(frame, loop.chase_center[0], loop.chase_center[1], loop.chase_center[2], p);
    const dReal* r = dBodyGetRotation(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    double dir[3];
    if (slot_is_local_human(viewed_slot)) {
        // The third column of the rotation is the body's z axis, and its negative is used as the
        // heading, flattened to the ground plane.
        double bx = -r[2], bz = -r[10];
        if (opt_rigid_camera.current == 0) {
            double vx = v[0], vz = v[2];
            if (vx * vx + vz * vz >= 900) {
                bx = vx;
                bz = vz;
            } else {
                // The camera swings from the bike's heading to its direction of travel between
                // speeds 10 and 30; at 20 the blend is one half. Below 10 the heading alone
                // counts, so a nearly standing bike does not whirl the camera round.
                double f = std::clamp((std::sqrt(vx * vx + vz * vz) - 10) * 0.05, 0.0, 1.0);
                bx += (vx - bx) * f;
                bz += (vz - bz) * f;
            }
        }
        dir[0] = -bx;
        dir[1] = 0;
        dir[2] = -bz;
    } else {
        dir[0] = std::sin(loop.chase_orbit.angle);
        dir[1] = 0;
        dir[2] = std::cos(loop.chase_orbit.angle);
        h = loop.chase_orbit.height;
        d = loop.chase_orbit.distance;
    }
    double len = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    // A zero direction would divide by zero; with 1 the eye simply stays above the target.
    if (len == 0) len = 1;
    float eye[3] = {float(p[0] + dir[0] / len * d), float(p[1]), float(p[2] + dir[2] / len * d)};
    // The eye keeps at least 5 above the average ground around it, so a slope behind the bike does
    // not swallow the camera.
    eye[1] = std::max(float(p[1]) + h, average_terrain_height_near(*current_terrain, eye[0], eye[2], 10) + 5);
    float target[3] = {float(p[0]), float(p[1]), float(p[2])};
    render_look_at_view(eye, target);
    // The listener rides with the bike: its own engine keeps its pitch.
    for (int i = 0; i < 3; ++i) camera_velocity[i] = float(v[i]);
}

// Each frame goes to standard output as a binary PPM image, one after the other, so other text
// printed there would break the stream. A frame whose buffer cannot be allocated is left out.
void capture_video_frame(int width, int height) {
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(std::size_t(width) * std::size_t(height) * 3);
    } catch (const std::bad_alloc&) {
        return;
    }
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::printf("P6\n%d %d\n255\n", width, height);
    // OpenGL returns the bottom row first and PPM wants the top row first, so the rows are written
    // backwards.
    for (int row = height - 1; row >= 0; --row)
        std::fwrite(pixels.data() + std::size_t(row) * std::size_t(width) * 3, 1, std::size_t(width) * 3, stdout);
    std::fflush(stdout);
}

// Returns 0 when the buffer swap failed.
int draw_frame() {
    kevo_frame* frame = kevo_begin_frame(game_window);
    // No frame to draw into is not a failure: returning 1 keeps the loop and the simulation
    // running.
    if (!frame) return 1;
    window_width = frame->width;
    window_height = frame->height;
    if (active_video_mode == windowed_video_mode) {
        config_xres = window_width;
        config_yres = window_height;
    }
    set_projection(window_width, window_height, float(opt_fov.value));
    bike* viewed = viewed_bike();
    switch (loop.view_mode) {
    case view_riding:
        if (viewed) render_onboard_view(get_rider_body(*viewed), viewed_slot);
        if (loop.hud_shown) draw_hud(viewed_slot);
        break;
    case view_chase:
        if (viewed) draw_chase_view(*viewed);
        if (loop.hud_shown) draw_hud(viewed_slot);
        break;
    case view_trackside:
        render_main_view();
        break;
    case view_editor:
        draw_editor();
        break;
    case view_no_track:
        draw_loading_screen("");
        break;
    default:
        break;
    }
    if (loop.view_mode == view_trackside) draw_trackside_name();
    if (loop.hud_shown) draw_race_info(viewed_slot);
    // Captured after the HUD and race information but before the loop texts and the menu, which
    // therefore stay out of the video.
    if (loop.record_video && !loop.paused && loop.view_mode != view_no_track)
        capture_video_frame(window_width, window_height);
    draw_loop_texts();
    draw_current_menu();
    if (loop.gl_finish) glFinish();
    return kevo_end_frame(game_window);
}

}  // namespace

void draw_trackside_name() {
    if (loop.hud_shown && trackside_follow) draw_name_label(viewed_slot);
}

void draw_loop_texts() {
    if (loop.paused && loop.pause_text_shown) draw_centered_line(1, "Paused", false);
    if (slot_is_local_human(viewed_slot) && net_socket != -1 && online_start_place == no_slot)
        draw_centered_line(28, "Warmup mode - collisions disabled", false);
}

double rider_voice_gain(int slot, double gain) {
    if (is_rider_ghost(slot)) return 0;
    return slot == viewed_slot ? gain : gain * opt_comp_volume.value * 0.1;
}

namespace {

// Pausing or the editor silences everything. An open menu silences the engines when a local rider
// is viewed and leaves a quarter of the level otherwise. Silent voices are still rendered, at gain
// 0.
void render_sound() {
    if (!audio_device) return;
    double g = 0;
    if (!loop.paused && loop.view_mode != view_editor)
        g = current_menu_id < 0 ? 1.0 : (slot_is_local_human(viewed_slot) ? 0.0 : 0.25);
    double gain = g * opt_volume.value * 0.1;
    for (int s = 0; s < rider_slot_count; ++s) {
        if (!rider_slots[s] || !rider_voices[s].sample) continue;
        render_engine_voice(*rider_slots[s], rider_voices[s], s, float(rider_voice_gain(s, gain)));
    }
    kevo_poll_audio(audio_device);
}

void advance_time() {
    double now = clock_seconds();
    double elapsed = now - loop.previous_frame_time;
    // Counted before any sleeping, so the histogram shows the work of a frame and not its padded
    // length.
    frame_time_histogram[frame_time_bucket(elapsed)] += 1;
    const int online = net_socket != -1;
    frame_advance fa = compute_frame_advance(elapsed, loop.lock_fps, loop.warp, online);
    double advance = fa.advance;
    if (!online && loop.lock_fps > 0) {
        sleep_seconds(fa.sleep);
        now = clock_seconds();
    } else if (!(!online && loop.warp)) {
        // A sleep may end early, so the clock is read again until a whole tick has passed; the
        // advance is then taken from that reading.
        while (elapsed < time_step) {
            sleep_seconds(time_step - elapsed);
            now = clock_seconds();
            elapsed = now - loop.previous_frame_time;
        }
        advance = advance_after_sleep(elapsed);
    }
    // The extremes are kept before the online factor, so they describe the frame rate and not the
    // chase after the server's tick.
    min_frame_advance = std::min(min_frame_advance, advance);
    max_frame_advance = std::max(max_frame_advance, advance);
    if (online) advance *= online_advance_factor(net_server_tick, current_tick, race_start_tick);
    loop.target_time += advance;
    wall_clock += advance;
    // The next frame is measured from after the sleep. Time cut off by the 0.125 s cap is dropped
    // for good and not made up later.
    loop.previous_frame_time = now;
    loop.now = now;
}

void track_pointer() {
    int old_x = mouse_x, old_y = mouse_y;
    mouse_x = cursor_axis(0) ? kevo_read_axis(cursor_axis(0)) : 0;
    mouse_y = cursor_axis(1) ? kevo_read_axis(cursor_axis(1)) : 0;
    if (current_menu_id >= 0) {
        if (!pointer_seen)
            select_hovered_menu_item();
        else if (mouse_x != old_x || mouse_y != old_y)
            handle_menu_event(16);
    }
    menu_changed = 0;
}

void rotate_lineup_after_race() {
    if (!loop.warp || loop.view_mode == view_no_track || running_order_count == 0) return;
    int gates = running_order[0].gates_passed;
    // The first lap has its own gate count. With 10 gates in the first lap and 8 in the others, 26
    // gates passed give (26 - 10) / 8 + 1 = 3 laps.
    int laps = gates < first_lap_gate_count || lap_gate_count <= 0
                   ? 0
                   : (gates - first_lap_gate_count) / lap_gate_count + 1;
    if (laps < race_lap_count) return;
    int turned[rider_slot_count];
    // Each entry moves up one slot and the last wraps round to slot 0. A second array is needed
    // because shifting in place would overwrite entries not yet moved.
    for (int s = 0; s < rider_slot_count; ++s) turned[(s + 1) % rider_slot_count] = current_lineup[s];
    std::memcpy(current_lineup, turned, sizeof turned);
    reset_race(current_lineup, 0, opt_record.current, int(opt_minutes.value * 60 / time_step), int(opt_laps.value),
               opt_skill.current);
}

}  // namespace

void run_frame_loop() {
    for (int frame = 1; !quit_requested; ++frame) {
        fix_up_view();
        if (!draw_frame()) break;
        render_sound();
        advance_time();
        track_pointer();
        post_scripted_events(loop.now, loop.target_time);
        start_frame_ticks();
        while (loop.simulated_time < loop.target_time) run_tick();
        trace_frame(frame, int(loop.simulated_time / time_step));
        rotate_lineup_after_race();
        if (loop.view_mode != view_no_track) {
            update_terrain(*current_terrain);
            decay_message_lines();
        }
    }
}
