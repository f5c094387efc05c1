// One tick: the events stamped up to the tick's moment, routed to quit, the
// control bindings, the menu, the console, the editor and the loop's own
// keys; the analog axes; the menu standstill; the controls handed to the
// local bike or the camera; the network client; the race tick.
#include "game/tick_driver.h"

#include "game/back_on_course.h"
#include "game/demos.h"
#include "game/frame_loop.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/race_progress.h"
#include "game/race_tick.h"
#include "game/rider_controls.h"
#include "game/test_script.h"
#include "kevo/kevo.h"
#include "present/cameras.h"
#include "present/menus.h"
#include "present/screenshots.h"
#include "sim/bike.h"
#include "track/billboards.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

float rider_controls[rider_control_count] = {};
int trackside_follow = 0;
int trackside_camera_choice = -1;

namespace {

// Compared with the current menu at each event, so that a change made since the last one raises
// menu_changed.
int menu_seen_at_event = -1;
// Kept from the previous tick of that view so that holding the control toggles only once.
float previous_sit_dab = 0;  // the track-side follow toggle's
// Negative when flying backwards; it carries over between ticks.
float free_camera_speed = 0;  // ft/s
int tick_count = 0;  // ticks the driver has run

bool slot_is_local_human(int slot) {
    // The range test comes first, so a slot number that stands for no rider is never used as an
    // index.
    return slot >= 0 && slot < rider_slot_count && rider_slot_modes[slot] == mode_local_human;
}

bike* viewed_bike() { return viewed_slot >= 0 && viewed_slot < rider_slot_count ? rider_slots[viewed_slot] : nullptr; }

bool binding_pressed(int index, int code, int pressed) {
    // Releases never match, and neither does code 0, even if a binding's key code is 0.
    return pressed && control_bindings[index].key_code == code && code != 0;
}

void cycle_view() {
    int& v = loop.view_mode;
    switch (v) {
    case view_editor: v = view_chase; break;
    // The editor joins the cycle only when enabled: riding, editor, chase, track-side and back to
    // riding. Without a track the view stays as it is.
    case view_riding: v = editor_enabled ? view_editor : view_chase; break;
    case view_chase: v = view_trackside; break;
    case view_no_track: break;
    default: v = view_riding; break;
    }
}

void move_viewed_rider(int step) {
    if (running_order_count == 0) return;
    // The count marks a viewed rider who is not in the order; either direction then lands on the
    // last place. Otherwise the step stops at the ends without wrapping: from index 0, a step back
    // stays at 0.
    int i = running_order_count;
    for (int r = 0; r < running_order_count; ++r)
        if (running_order[r].slot == viewed_slot) i = r;
    int next = step < 0 ? std::max(i - 1, 0) : std::min(i + 1, running_order_count - 1);
    // While the view is on a local human it stays there, unless the player is online without a
    // start place or is spying.
    if (!slot_is_local_human(viewed_slot) || (net_socket != -1 && online_start_place == no_slot) || spy_mode)
        viewed_slot = running_order[next].slot;
}

// One event; returns when it has been dealt with.
void handle_event(int code, int pressed) {
    if (code == ui_keys[ui_close]) {
        quit_requested = 1;
        return;
    }
    if (current_menu_id != menu_seen_at_event) {
        menu_changed = 1;
        menu_seen_at_event = current_menu_id;
    }
    // Comes before the menu and release checks below, so the control keys get releases, and
    // presses made while a menu is open.
    press_control_keys(code, pressed);
    if (code == ui_keys[ui_cursor_left]) pointer_seen = pressed;
    // A key taken as a new binding must go no further, or it would also act as a command.
    if (capture_binding_key(code, pressed)) return;
    // Worked out again after Esc: an Esc that opens the menu is also handed to the menu, while one
    // that closes it goes on to the key checks below.
    bool to_menu = current_menu_id >= 0;
    if (code == ui_keys[ui_esc] && pressed) {
        current_menu_id = current_menu_id < 0 ? 0 : -1;
        selected_menu_item = 0;
        to_menu = current_menu_id >= 0;
    }
    if (to_menu) {
        if (pressed) {
            handle_menu_event(code);
            // A menu action can leave no track open, and the views below depend on one.
            if (!track_dir) loop.view_mode = view_no_track;
        }
        return;
    }
    // From here on the keys are commands, which act on the press alone.
    if (!pressed) return;
    // Tested before the no-track return, so chat can be opened without a track.
    if (loop.view_mode != view_editor && binding_pressed(bind_chat, code, pressed)) {
        current_menu_id = 16;
        selected_menu_item = 0;
        return;
    }
    if (loop.view_mode == view_no_track) return;
    // Pausing is for offline play only; run_tick clears the flag online.
    if (binding_pressed(bind_pause, code, pressed) && !net_server_address) {
        loop.paused = !loop.paused;
        return;
    }
    // Runs one race tick inside event handling and leaves the pause on, so each press advances the
    // race by one tick.
    if (binding_pressed(bind_step, code, pressed) && loop.paused) {
        run_race_tick();
        return;
    }
    if (code == 9) {
        cycle_view();
        return;
    }
    if (binding_pressed(bind_rewind, code, pressed)) {
        seek_demo(-1.0);
        return;
    }
    if (binding_pressed(bind_skip, code, pressed)) {
        seek_demo(+1.0);
        return;
    }
    if (binding_pressed(bind_previous_bike, code, pressed) || binding_pressed(bind_next_bike, code, pressed)) {
        move_viewed_rider(binding_pressed(bind_previous_bike, code, pressed) ? -1 : +1);
        return;
    }
    if (binding_pressed(bind_screenshot, code, pressed)) {
        if (loop.view_mode != view_editor) save_screenshot();
        return;
    }
    // Key 0 gives -1, the free camera, and key 1 gives camera 0. Digits beyond the count choose
    // the last camera: with 4 cameras, key 9 gives 3.
    if (code >= '0' && code <= '9') trackside_camera_choice = std::clamp(code - '0', 0, trackside_cameras.count) - 1;
}

void take_events() {
    const double deadline = tick_deadline(loop.now, loop.target_time, loop.simulated_time);
    for (;;) {
        int code = 0, pressed = 0, taken = 0;
        // A tick that lies in the past takes only events stamped before its deadline and leaves
        // later ones for the following ticks. Once the deadline has caught up with now, the queue
        // is emptied.
        if (deadline < loop.now) {
            double whole = std::floor(deadline);
            taken = kevo_get_event_before(game_window, code, pressed, int(whole), int((deadline - whole) * 1e6));
        } else {
            taken = kevo_get_event(game_window, code, pressed);
        }
        if (!taken) break;
        handle_event(code, pressed);
    }
}

// The track-side view: the follow toggle on the sit/dab control, the hand
// over to the camera of the gate the rider heads for, the aimed camera and
// the free camera's flight.
void steer_trackside_cameras(const float (&c)[rider_control_count]) {
    // Toggles on the rise through 0.5, not for as long as the control is held.
    if (previous_sit_dab < 0.5f && c[control_sit_dab] >= 0.5f) trackside_follow = !trackside_follow;
    previous_sit_dab = c[control_sit_dab];
    int switched = 0;
    bike* b = viewed_bike();
    if (trackside_follow && lap_gate_count > 0 && b) {
        int n = get_rider_next_gate(*b);
        // Gates past the first lap are folded back into the lap's part of the sequence. With 3
        // first-lap gates and 5 per lap, gate 10 becomes 3 + 7 % 5 = 5.
        if (n >= first_lap_gate_count) n = first_lap_gate_count + (n - first_lap_gate_count) % lap_gate_count;
        int gate = race_gate_sequence[n];
        // Sequence entries from 100000 up are brought back to a plain gate index, so 100004 means
        // gate 4.
        if (gate > 99999) gate -= 100000;
        const int camera = gate >= 0 && gate < gate_camera_count ? gate_cameras[gate] : -1;
        // A hand-over needs a fixed camera already chosen; the free camera is left alone, as is
        // the choice when the gate has no camera.
        if (camera != -1 && trackside_camera_choice != -1 && trackside_camera_choice != camera) {
            trackside_camera_choice = camera;
            switched = 1;
        }
    }
    float p[3] = {}, v[3] = {};
    if (b) {
        const dReal* q = dBodyGetPosition(get_rider_frame_body(*b));
        const dReal* w = dBodyGetLinearVel(get_rider_frame_body(*b));
        for (int k = 0; k < 3; ++k) {
            p[k] = float(q[k]);
            // A paused bike's body keeps its velocity although it does not move, so the aim is
            // given zero.
            v[k] = loop.paused ? 0.0f : float(w[k]);
        }
    }
    const bool chosen = trackside_camera_choice >= 0 && trackside_camera_choice < trackside_cameras.count;
    aim_trackside_camera(chosen ? trackside_cameras[trackside_camera_choice] : free_camera, c, p, v, chosen ? switched : 0);
    const float dt = float(time_step);
    float s = free_camera_speed;
    if (c[control_throttle] > 0.5f) s = std::min(s + 80 * dt, 100.0f);
    if (c[control_front_brake] > 0.5f) s = std::max(s - 80 * dt, -100.0f);
    // Drag works every tick, so the throttle's 80 ft/s per second nets 20, and about five seconds
    // lead from rest to full speed. The clamp at zero stops drag from pushing the camera the other
    // way.
    s = s > 0 ? std::max(s - 60 * dt, 0.0f) : std::min(s + 60 * dt, 0.0f);
    free_camera_speed = s;
    if (std::fabs(s) > 0.0001f) {
        trackside_camera& f = free_camera;
        f.position[0] += s * dt * std::sin(f.yaw) * std::cos(f.pitch);
        f.position[1] += s * dt * std::sin(f.pitch);
        f.position[2] += s * dt * std::cos(f.yaw) * std::cos(f.pitch);
        // While it moves, the free camera is held at least 2 above the average terrain height
        // around it.
        f.position[1] = std::max(f.position[1],
                                 average_terrain_height_near(*current_terrain, f.position[0], f.position[2], 10) + 2);
    }
    free_camera.fov = float(opt_fov.value);
}

void steer_chase_orbit(const float (&c)[rider_control_count]) {
    chase_orbit_state& o = loop.chase_orbit;
    constexpr float pi = std::numbers::pi_v<float>;
    // Full steer turns pi/512 a tick, so a whole circle takes 1024 ticks. The wrap below keeps the
    // angle within pi either way.
    o.angle += c[control_steer] * pi / 512;
    if (o.angle > pi)
        o.angle -= 2 * pi;
    else if (o.angle < -pi)
        o.angle += 2 * pi;
    // The camera closes in by 1/64 a tick but no nearer than 0.25; backing away has no limit.
    if (c[control_throttle] > 0.5f) o.distance = std::max(o.distance - 1.0f / 64, 0.25f);
    if (c[control_front_brake] > 0.5f) o.distance += 1.0f / 64;
    o.height += float(time_step) * c[control_shift];
}

}  // namespace

double tick_deadline(double now, double target_time, double simulated_time) {
    // With now 10.0, target 2.0 and simulated 1.75, the tick stands for 9.75, a quarter second
    // ago.
    return now - (target_time - simulated_time);
}

void start_frame_ticks() { menu_seen_at_event = current_menu_id; }

void run_tick() {
    // Advanced before the events are taken, so the deadline is the end of this tick and events
    // within it are included.
    loop.simulated_time += time_step;
    tick_count += 1;
    float (&c)[rider_control_count] = rider_controls;
    std::fill(std::begin(c), std::end(c), 0.0f);
    if (game_window) take_events();
    capture_axis_binding();
    gather_rider_controls(c);
    // Traced ahead of the early returns, so standstill ticks are logged too.
    trace_tick(tick_count, c);
    const bool offline = !net_server_address;
    // Offline, an open menu stops everything below for a local rider. Events were taken above, so
    // the menu itself still responds.
    if (slot_is_local_human(viewed_slot) && current_menu_id >= 0 && offline) return;
    if (loop.view_mode == view_editor) {
        if (offline) return;
        // A race on a server does not wait for the editor, so the tick goes on unpaused.
        loop.paused = 0;
    } else if (current_menu_id < 0 && loop.view_mode != view_no_track) {
        if (slot_is_local_human(viewed_slot)) {
            if (time_trial_mode && c[control_back_up] > 0.5f && opt_time_trial_abort.current == 1) put_rider_back_on_course();
            bike* b = viewed_bike();
            if (b && rider_slot_modes[viewed_slot] == mode_local_human) apply_rider_controls(*b, c);
        } else if (loop.view_mode == view_chase) {
            steer_chase_orbit(c);
        } else if (loop.view_mode == view_trackside) {
            steer_trackside_cameras(c);
        }
        if (!offline) loop.paused = 0;
    }
    // Runs after the controls have been applied and before the race tick, also while a menu is
    // open online.
    step_net_client();
    if (!track_dir) loop.view_mode = view_no_track;
    // Online, the race does not advance until a server tick has been received.
    if (!loop.paused && loop.view_mode != view_no_track && (net_socket == -1 || net_server_tick > 0)) {
        run_race_tick();
        // Sound is recorded only for ticks that ran the race, so a pause adds nothing to the
        // recording.
        if (loop.record_audio_path && audio_device) {
            const unsigned char* mixed = kevo_mix_audio_readback(audio_device);
            if (mixed && loop.audio_record_file) std::fwrite(mixed, 1, 1380, loop.audio_record_file);
        }
    }
}
