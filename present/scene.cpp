// Scene rendering.
#include "present/scene.h"

#include "core/model_draw.h"
#include "core/shaders.h"
#include "core/textures.h"
#include "game/command_line.h"
#include "game/frame_loop.h"
#include "game/ghost_rule.h"
#include "game/options.h"
#include "game/race_state.h"
#include "present/lens_flares.h"
#include "present/projection.h"
#include "present/rider_drawing.h"
#include "sim/bike.h"
#include "sim/bike_step.h"
#include "track/billboards.h"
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
#include <cstring>

// Zeroed at the start of each scene and set once the boards have been drawn, so it stays 0 when
// they are skipped.
int drawn_billboard_count = 0;
// How far regroup_by_texture searches: 8 looks at the next seven entries, and 1 or less turns the
// regrouping off.
int billboard_lookahead = 8;

namespace {

// Billboards below this index are treated as particles in the depth sort.
constexpr int particle_billboard_count = 2000;

bool valid_billboard(int index) { return index >= 0 && index < billboards.count; }

// A flagger's picture change restarts the new picture's animation.
void switch_billboard_texture(billboard& board, unsigned int texture) {
    // Without this return the animation would start again at its first picture on every frame.
    if (board.texture == texture) return;
    stop_texture_animation(board.texture);
    start_texture_animation(texture, current_tick);
    board.texture = texture;
}

// Runs on whole seconds from the start signal. A signal at 12.7 s gives f = 12: pictures 0, 1 and
// 2 last until 12.1, 12.4 and 13 s, picture 3 lasts through the walk, and picture 4 stays
// afterwards.
void update_starter_flagger() {
    const flagger_template_set& t = flagger_templates;
    if (!valid_billboard(t.moving_billboard)) return;
    billboard& board = billboards[t.moving_billboard];
    const float now = float(current_tick * time_step);
    const float f = std::floor(float(start_signal_ticks * time_step));
    const float walk = t.moving_duration;
    const float into_walk = now - (f + 1);
    // A walk of zero duration becomes a jump at f + 1 instead of a division by zero.
    const float l = walk > 0 ? std::clamp(into_walk / walk, 0.0f, 1.0f) : (into_walk >= 0 ? 1.0f : 0.0f);
    const float x = t.moving_from[0] + l * (t.moving_to[0] - t.moving_from[0]);
    const float z = t.moving_from[2] + l * (t.moving_to[2] - t.moving_from[2]);
    board.position[0] = x;
    board.position[2] = z;
    // The template's y values are heights above the ground, so the board follows the terrain along
    // its walk.
    board.position[1] = get_terrain_height(*current_terrain, x, z) + t.moving_from[1] +
                        l * (t.moving_to[1] - t.moving_from[1]);
    int picture = 4;
    if (now < f + 0.1f)
        picture = 0;
    else if (now < f + 0.4f)
        picture = 1;
    else if (now < f + 1)
        picture = 2;
    else if (now < f + 1 + walk)
        picture = 3;
    switch_billboard_texture(board, t.moving_textures[picture]);
}

// The board shows where the leader is in the race, worked out from his gate count alone.
void update_lap_board_flagger() {
    const flagger_template_set& t = flagger_templates;
    if (!valid_billboard(t.fixed_billboard)) return;
    const int g = running_order_count > 0 ? running_order[0].gates_passed : 0;
    const int first = first_lap_gate_count, per_lap = lap_gate_count;
    int k = 0;
    // k goes up one gate before the count reaches the full lap. With 10 gates in the first lap and
    // 8 in later ones, k becomes 1 at g = 9 and 2 at g = 17; with no later laps it stays at 1.
    if (g + 1 >= first) k = per_lap > 0 ? (g + 1 - first) / per_lap + 1 : 1;
    int limit = race_lap_count;
    // The gate count at which k took its present value: 9 and 17 in the same example.
    const int lap_line = k == 0 ? 0 : first + (k - 1) * per_lap - 1;
    // Once the time is up and the leader stands on a lap line, the extra laps count from there,
    // but never beyond the set race length.
    if (current_tick >= race_start_tick + race_duration_ticks && g == lap_line)
        limit = std::min(k + race_extra_laps, race_lap_count);
    int picture = 3;
    // With a limit of 5, k = 4 shows picture 2 and k = 5 picture 3. The test for the last lap
    // comes first, so it wins over the half-time picture.
    if (k < limit) picture = limit == k + 1 ? 2 : (k == half_time_leader_lap ? 1 : 0);
    switch_billboard_texture(billboards[t.fixed_billboard], t.fixed_textures[picture]);
}

// True for a remote rider in a network game whose last state is at least one second old.
bool rider_not_heard_from(int slot) {
    return net_socket != -1 && rider_slot_modes[slot] == mode_history && slot != local_rider_slot &&
           double(unsigned(current_tick) - rider_identities[slot].last_state_tick) * time_step >= 1.0;
}

// First marks the gates that riders with an incident are heading for, then lets each flagger look
// at his own gates.
void update_gate_flags() {
    // The marks last one frame, so a flag drops as soon as no such rider is left.
    for (int g = 0; g < timing_gate_count; ++g) timing_gates[g].rider_heading_here = 0;
    const int first = first_lap_gate_count, per_lap = lap_gate_count;
    for (int r = 0; r < running_order_count; ++r) {
        const int slot = running_order[r].slot;
        if (slot < 0 || slot >= rider_slot_count || !rider_slots[slot]) continue;
        if (rider_not_heard_from(slot)) continue;
        if (!has_rider_incident(*rider_slots[slot])) continue;
        int i = running_order[r].gates_passed;
        // Later laps repeat the same stretch of the sequence: with 10 and 8 gates, a count of 27
        // becomes 10 + 17 % 8 = 11.
        if (i >= first && per_lap > 0) i = first + (i - first) % per_lap;
        // Also drops counts past the end when there are no later laps to wrap into.
        if (i < 0 || i >= first + per_lap) continue;
        int gate = race_gate_sequence[i];
        // Sequence entries from plain_gate_offset upward name the same gates with the offset
        // added, so it is taken off to get the index.
        if (gate > plain_gate_offset - 1) gate -= plain_gate_offset;
        if (gate >= 0 && gate < timing_gate_count) timing_gates[gate].rider_heading_here = 1;
    }
    for (int f = 0; f < flaggers.count; ++f) {
        const flagger& fl = flaggers[f];
        if (!valid_billboard(fl.billboard)) continue;
        unsigned int texture = fl.idle_texture;
        // One marked gate among the flagger's is enough to wave.
        for (int gate : fl.gates)
            if (gate >= 0 && gate < timing_gate_count && timing_gates[gate].rider_heading_here)
                texture = fl.waving_texture;
        billboards[fl.billboard].texture = texture;
    }
}

void update_flaggers() {
    // Without a gate sequence there is no race progress to show, and the boards keep their last
    // state.
    if (first_lap_gate_count + lap_gate_count == 0) return;
    update_starter_flagger();
    update_lap_board_flagger();
    update_gate_flags();
}

// OpenGL reads the rows of m as columns, which transposes it; for a rotation that is the inverse,
// turning world directions into camera ones. The eye's position is left to the caller.
void load_camera_matrix(const float m[9]) {
    const float gl[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
    glLoadIdentity();
    glMultMatrixf(gl);
}

// Has to run before the eye translation, so the box stays centred on the camera and its faces
// never come closer.
void draw_sky() {
    if (flat_shading) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // Four sides and the top; there is no bottom face.
    static const float faces[sky_face_count][4][3] = {
        {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
        {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
        {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
        {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
        {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
    };
    // Stopping 1/128 short of each edge keeps filtering from mixing in the opposite edge of a
    // repeating texture, which would show as seams.
    static const float corners[4][2] = {
        {1.0f / 128, 1.0f / 128}, {1.0f / 128, 127.0f / 128}, {127.0f / 128, 127.0f / 128}, {127.0f / 128, 1.0f / 128}};
    glClear(GL_DEPTH_BUFFER_BIT);
    // The sky writes no depth, so it cannot hide anything drawn later.
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPushMatrix();
    const float scale = sky_box_scale(lighting.far_plane);
    glScalef(scale, scale, scale);
    glColor4f(1, 1, 1, 1);
    for (int f = 0; f < sky_face_count; ++f) {
        glBindTexture(GL_TEXTURE_2D, sky_textures[f]);
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2fv(corners[c]);
            glVertex3fv(faces[f][c]);
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
}

// OpenGL turns the light's position by the modelview matrix of the moment, so the camera matrix
// must already be loaded.
void set_sun_light() {
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    const float global[4] = {lighting.global_ambient[0], lighting.global_ambient[1], lighting.global_ambient[2], 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    // The fourth number 0 makes this a direction: the sun is infinitely far away and the eye
    // translation does not move it.
    const float position[4] = {lighting.sun_vector[0], lighting.sun_vector[1], lighting.sun_vector[2], 0};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    const float ambient[4] = {lighting.ambient[0], lighting.ambient[1], lighting.ambient[2], 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    const float sun[4] = {lighting.sun_color[0], lighting.sun_color[1], lighting.sun_color[2], 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

// Returns -1 when no slot has both a local human and a bike; compute_rider_fade then uses the
// ghost rule alone.
int lowest_local_human() {
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slot_modes[s] == mode_local_human && rider_slots[s]) return s;
    return -1;
}

// The results are the draw modes of rider_drawing.h; only the rider carrying the camera gets
// anything but third person.
int draw_mode_of(int slot, int onboard_slot) {
    if (slot != onboard_slot) return 0;
    return opt_hide_rider.current ? 1 : 2;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Moves the next board of the same texture up behind the entry at q when
// no board between them can cover it or be covered by it.
void regroup_by_texture(int* list, int listed, const float eye[3], const float right[3]) {
    // The two ends of a board seen from above, as x and z relative to the eye.
    struct ends {
        float left[2], right[2];
    };
    auto board_ends = [&](int index) {
        const billboard& b = billboards[index];
        const float half = b.size2 * b.size / 2;
        const float cx = b.position[0] - eye[0], cz = b.position[2] - eye[2];
        return ends{{cx - right[0] * half, cz - right[2] * half}, {cx + right[0] * half, cz + right[2] * half}};
    };
    // The sign tells on which side of the line from the eye through a the point b lies.
    auto cross = [](const float* a, const float* b) { return a[0] * b[1] - a[1] * b[0]; };
    for (int q = 0; q < listed; ++q) {
        const unsigned int texture = billboards[list[q]].texture;
        int found = -1;
        // If the next entry already matches, found is 1 and the move below changes nothing.
        for (int r = 1; r < billboard_lookahead && q + r < listed; ++r)
            if (billboards[list[q + r]].texture == texture) {
                found = r;
                break;
            }
        if (found < 0) continue;
        const ends s = board_ends(list[q + found]);
        bool blocked = false;
        for (int j = 1; j < found && !blocked; ++j) {
            const ends f = board_ends(list[q + j]);
            // Two boards overlap on screen when each one's right end lies beyond the other's left
            // end, seen from the eye.
            blocked = cross(f.right, s.left) < 0 && cross(s.right, f.left) < 0;
        }
        // Overlapping boards must keep their far-to-near order or they would blend wrongly, so the
        // texture change is accepted.
        if (blocked) continue;
        const int moved = list[q + found];
        // With textures A B C A, q = 0 and found = 3: B and C move up one place and the list
        // becomes A A B C.
        std::memmove(list + q + 2, list + q + 1, sizeof(int) * size_t(found - 1));
        list[q + 1] = moved;
    }
}

// Collects the visible boards, sorts them from far to near, groups equal textures where that does
// no harm, and draws them in as few batches as the order permits.
void draw_billboards(const float eye[3], const float m[9]) {
    const float back[3] = {m[2], m[5], m[8]};
    const int count = billboards.count;
    // The buffer must hold both the list and the scratch space of the sort.
    if (billboard_sort_buffer.count < 2 * count) return;
    int* list = billboard_sort_buffer.data;
    // Distances run along the camera's back axis, so a smaller key is farther ahead, and only keys
    // below the eye's own lie in front of it.
    const int eye_key = billboard_depth_key(dot3(eye, back));
    const int particles = std::min(count, particle_billboard_count);
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        billboard& b = billboards[i];
        // Boards without a texture or with zero alpha would show nothing.
        if (b.texture == 0 || b.tint[3] == 0) continue;
        float along = dot3(b.position, back);
        // Particles are keyed nearer by their full width, so they are drawn after other boards at
        // about the same depth.
        if (i < particles) along += b.size2 * b.size;
        b.sort_key = billboard_depth_key(along);
        if (b.sort_key < eye_key) list[listed++] = i;
    }
    sort_billboard_list(list, list + listed, listed, billboards.data);
    // Written after the sort because the scratch space begins at this same entry.
    if (listed < billboard_sort_buffer.count) list[listed] = -1;
    const float flat = m[8] * m[8] + m[2] * m[2];
    // Looking straight up or down leaves no horizontal direction to set upright boards across.
    if (flat == 0) return;
    const float length = std::sqrt(flat);
    // Has no y part, so boards turn only about the vertical and stay upright when the camera
    // tilts.
    const float right[3] = {m[8] / length, 0, -m[2] / length};
    if (billboard_lookahead > 1) regroup_by_texture(list, listed, eye, right);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Boards are still tested against the depth of the scene but write none, so their transparent
    // corners do not cut holes in later ones.
    glDepthMask(GL_FALSE);
    unsigned int bound = 0;
    bool open = false;
    for (int e = 0; e < listed; ++e) {
        const billboard& b = billboards[list[e]];
        // A texture cannot be bound between glBegin and glEnd, so each change closes the batch and
        // opens a new one.
        if (!open || b.texture != bound) {
            if (open) glEnd();
            glBindTexture(GL_TEXTURE_2D, b.texture);
            bound = b.texture;
            texture_change_count += 1;
            glBegin(GL_QUADS);
            open = true;
        }
        glColor4ub(b.tint[0], b.tint[1], b.tint[2], b.tint[3]);
        // The width is size2 times the height: size 4 with size2 0.5 gives a board 2 wide. The
        // position is the middle of its bottom edge.
        const float half = b.size2 * b.size / 2;
        const float h[3] = {right[0] * half, 0, right[2] * half};
        const float* p = b.position;
        glTexCoord2f(0, 1);
        glVertex3f(p[0] - h[0], p[1], p[2] - h[2]);
        glTexCoord2f(1, 1);
        glVertex3f(p[0] + h[0], p[1], p[2] + h[2]);
        glTexCoord2f(1, 0);
        glVertex3f(p[0] + h[0], p[1] + b.size, p[2] + h[2]);
        glTexCoord2f(0, 0);
        glVertex3f(p[0] - h[0], p[1] + b.size, p[2] - h[2]);
    }
    drawn_billboard_count = listed;
    if (open) glEnd();
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void draw_racing_lines(const float eye[3]) {
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // The slot array may be absent altogether, and single slots may have no points.
    if (racing_line_slots)
        for (int s = 0; s < first_lap_switch_point_count * racing_line_slots_per_switch_point; ++s) {
            const racing_line_slot& line = racing_line_slots[s];
            if (!line.points) continue;
            glBegin(GL_LINE_STRIP);
            for (int p = 0; p < line.point_count; ++p) {
                const float* q = line.points[p].position;
                const float d[3] = {q[0] - eye[0], q[1] - eye[1], q[2] - eye[2]};
                // Lines fade with the square of the distance: alpha is 0.6 at 20 units and stays
                // at 0.0625 from about 31 on.
                glColor4f(1, 1, 1, std::clamp(1 - 0.001f * dot3(d, d), 0.0625f, 1.0f));
                glVertex3fv(q);
            }
            glEnd();
        }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace

// The scale is half the box's edge: a far plane of 1000 gives 577.3, whose corners lie just under
// 1000 away. The cap takes over from a far plane of about 5000.
float sky_box_scale(float far_plane) {
    // The corners lie sqrt(3) times the half size from the eye; past the far
    // plane they would be clipped away, opening slits along the box's edges.
    return std::min(2886.0f, far_plane * 0.5773f);
}

// Keeps 1/1024 of a unit. The offset of 2 to the 24th makes keys positive for distances down to
// -16384, as the byte-wise sort needs: -1.5 gives 16775680.
int billboard_depth_key(float distance) {
    return int(static_cast<long long>(std::floor(double(distance) * 1024 + 16777216)));
}

// A radix sort on the key, lowest byte first, in ascending order. Four passes swap the buffers
// four times, so the result ends in list; scratch needs room for count entries.
void sort_billboard_list(int* list, int* scratch, int count, const billboard* boards) {
    int* from = list;
    int* to = scratch;
    for (int pass = 0; pass < 4; ++pass) {
        // Counts are stored one place up, so the running sum gives each digit's first position:
        // digits 3, 3 and 5 start at 0 and 2.
        int buckets[257] = {};
        const int shift = pass * 8;
        auto digit = [&](int index) { return (unsigned(boards[index].sort_key) >> shift) & 0xff; };
        for (int e = 0; e < count; ++e) buckets[digit(from[e]) + 1] += 1;
        for (int d = 0; d < 256; ++d) buckets[d + 1] += buckets[d];
        // Equal digits keep their order, without which a later pass would undo the earlier ones.
        for (int e = 0; e < count; ++e) to[buckets[digit(from[e])]++] = from[e];
        std::swap(from, to);
    }
}

// Gives 1 for a solid rider, 0 for one faded out completely, and values between only by distance
// from the local player.
float compute_rider_fade(int slot, int local_human) {
    const bike* b = rider_slots[slot];
    // The distance rule applies offline to history riders and needs a local rider to measure from.
    if (local_human >= 0 && net_socket == -1 && rider_slot_modes[slot] == mode_history && b) {
        const dReal* own = dBodyGetPosition(get_rider_frame_body(*rider_slots[local_human]));
        const dReal* other = dBodyGetPosition(get_rider_frame_body(*b));
        const double d = std::sqrt((own[0] - other[0]) * (own[0] - other[0]) + (own[1] - other[1]) * (own[1] - other[1]) +
                                   (own[2] - other[2]) * (own[2] - other[2]));
        const double g = opt_ghost_fade_distance.value;
        // A fade distance of zero turns fading off and avoids dividing by zero below.
        if (!(g > 0)) return 1.0f;
        // With a distance of 20, riders within 10 get 0, one at 15 gets 0.5, and from 20 on they
        // are solid.
        return float(std::clamp((d - g / 2) / (g - g / 2), 0.0, 1.0));
    }
    return is_rider_ghost(slot) ? 0.0f : 1.0f;
}

// Goes from what is behind to what blends over it: sky, ground, solid riders and statues, then
// billboards, fading riders, debug lines and lens flares.
void render_scene(const float eye[3], const float m[9], float field_of_view, int onboard_slot) {
    drawn_vertex_count = drawn_triangle_count = shader_switch_count = texture_change_count = 0;
    drawn_billboard_count = 0;
    // Flaggers choose their pictures first, so a newly started animation is brought up to this
    // tick before drawing.
    update_flaggers();
    animate_textures(current_tick);

    terrain& ground = *current_terrain;
    std::copy(eye, eye + 3, eye_position);
    std::copy(m, m + 9, eye_matrix);
    std::copy(eye, eye + 3, ground.eye);
    // The third column of the matrix points backward, so its negative is the viewing direction.
    ground.view_direction[0] = -m[2];
    ground.view_direction[1] = -m[5];
    ground.view_direction[2] = -m[8];
    update_terrain_textures(ground);

    set_projection(float(window_width), float(window_height), field_of_view);
    // Models take their detail from how large this view shows them.
    set_model_view_size(float(window_height) / (2 * view_half_height));
    load_camera_matrix(m);
    if (shaders_active) set_shader_envmat(std::span<const float, 9>(m, 9));

    glEnable(GL_DEPTH_TEST);
    // The test is kept on but passes everything: sky and ground paint over what came before, while
    // depth can still be written for later tests.
    glDepthFunc(GL_ALWAYS);
    draw_sky();
    if (fog_density > 0) glEnable(GL_FOG);
    // Comes after the sky, which must not move with the eye, and before everything placed in world
    // coordinates.
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    set_sun_light();
    draw_terrain(ground);
    // A software renderer rasterises nothing before a flush: handing it the
    // ground now lets its threads fill the screen while this one sets up the
    // riders' triangles, instead of after them.
    glFlush();
    // Equal depth has to pass, since the reflection pass draws the same surfaces again on top of
    // the lit ones.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Cuts away the see-through parts of textures, so solid riders and statues need no sorting.
    glAlphaFunc(GL_GEQUAL, 0.75f);

    // A rider out of the view costs the renderer all its vertices all the
    // same; the debug level's racing lines are drawn with the riders.
    float fades[rider_slot_count];
    bool shown[rider_slot_count];
    const int local_human = lowest_local_human();
    for (int s = 0; s < rider_slot_count; ++s) {
        fades[s] = 1.0f;
        shown[s] = rider_slots[s] && (debug_level == 2 || is_rider_in_view(*rider_slots[s], eye, m));
        if (!rider_slots[s]) continue;
        fades[s] = compute_rider_fade(s, local_human);
        // Only fully solid riders are drawn here; the rest wait until the billboards are down so
        // they can blend over them.
        if (fades[s] == 1.0f && shown[s]) draw_rider_and_bike(*rider_slots[s], draw_mode_of(s, onboard_slot), eye);
    }
    draw_statues(eye);
    // Must be off before the fading riders, whose alpha can lie below 0.75 and would be thrown
    // away.
    glDisable(GL_ALPHA_TEST);
    if (billboards.count > 0) draw_billboards(eye, m);
    for (int s = 0; s < rider_slot_count; ++s) {
        // Empty slots have shown false, so the pointer used below is never null.
        if (!shown[s] || fades[s] >= 1.0f) continue;
        model_opacity = fades[s];
        draw_rider_and_bike(*rider_slots[s], draw_mode_of(s, onboard_slot), eye);
        // Put back after each rider so the opacity does not carry over to other models or the next
        // frame.
        model_opacity = 1.0f;
    }
    if (shaders_active) use_shader_program(shader_program_id(0));
    if (debug_level == 2) draw_racing_lines(eye);
    if (fog_density > 0) glDisable(GL_FOG);
    // Flares are laid over the finished picture: no camera matrix, no depth comparison, with the
    // eye and matrix passed in instead.
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    draw_lens_flares(eye, m);
}
