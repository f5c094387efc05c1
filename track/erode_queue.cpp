// Rut recording, the erode packet wire form, and the erode queue.
#include "track/erode_queue.h"

#include "core/messages.h"
#include "track/globals.h"
#include "sim/bike.h"
#include "track/terrain.h"
#include "track/terrain_brushes.h"
#include "track/tile_types.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Turns wheel contacts into dug ruts in stages joined by two stores. record_rut_point averages
// samples in a wheel's recorder, and flush_rut_recorder closes them into points and sends a packet
// when the recorder is full, the steps spread too far or the wheel goes idle. send_terrain_edit
// passes the bytes to the installed sender or straight to queue_erode_packet, so offline ruts take
// the same quantised route as received ones. Decoded points wait in this ring, which
// process_erode_queue drains in order, changing current_terrain.
erode_point erode_queue[erode_queue_size];
int erode_queue_count = 0;
// Index of the oldest queued point. There is no write index: the next free slot is this plus the
// count, wrapped, so the two values must change together.
int erode_queue_read = 0;
// Set when the full message has been printed, so a long overflow prints one line;
// reset_erode_queue leaves it set.
int erode_queue_full_reported = 0;
int erode_deadline_tick = INT_MAX;

namespace {

terrain_edit_sender installed_sender = nullptr;

// Points may stray this far beyond the field (a rider at its edge); the
// packet with one farther out is dropped.
constexpr float field_margin = 64.0f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// (value - low) / (high - low) clamped to 0..1; a step at high when the
// two are equal.
float ramp(float value, float low, float high) {
    if (high == low) return value >= high ? 1.0f : 0.0f;
    return clamp01((value - low) / (high - low));
}

int tile_type_at(const terrain& ground, float x, float z) {
    // The negated comparison also catches a spacing that is not a number; both cases fall back to
    // type 0.
    if (!ground.tile_map || !(ground.spacing > 0.0f)) return 0;
    const float last = static_cast<float>((1 << ground.grid_order) - 1);
    // A tile spans two height samples, hence the half: with spacing 2, x = 13 gives 3.25, column
    // 3. Clamping before the cast gives points beyond the field the edge tile and keeps the index
    // inside the map.
    const int column = static_cast<int>(std::clamp(x * 0.5f / ground.spacing, 0.0f, last));
    const int row = static_cast<int>(std::clamp(z * 0.5f / ground.spacing, 0.0f, last));
    return ground.tile_map[(row << ground.grid_order) + column];
}

// ---- Wire quantisation: the sender continues from what the receiver decodes.

unsigned quantise(float value, float low, float high, float scale) {
    // Worked in double because a float cannot hold 24-bit results plus the rounding half. With
    // -1024..1024 and scale 65535, 0 gives t = 0.5 and rounds to 32768, which decodes to about
    // 0.016.
    double t = (static_cast<double>(std::clamp(value, low, high)) - low) / (static_cast<double>(high) - low);
    if (!(t >= 0.0)) t = 0.0;  // a value that is not a number
    return static_cast<unsigned>(std::floor(std::min(t, 1.0) * scale + 0.5));
}

float decode_step_range(unsigned q) { return static_cast<float>(q) / 65535.0f * 2048.0f - 1024.0f; }

// A 24-bit q is exactly representable in a float, so the conversion itself loses nothing.
float decode_first(float size, unsigned q) { return size * static_cast<float>(q) / 16777215.0f; }

// The top six bits give 0..63, so the result runs from -1 to 0.96875, with 32 standing for exactly
// 0.
float decode_push(unsigned char byte) { return static_cast<float>(byte >> 2) / 64.0f * 2.0f - 1.0f; }

float decode_step(float low, float high, unsigned char u) { return low + (high - low) * static_cast<float>(u) / 255.0f; }

unsigned char encode_push(float p, int bits) {
    // clamp lets a NaN through, and converting one to an unsigned integer is undefined, so it
    // becomes no push.
    if (std::isnan(p)) p = 0.0f;
    const float t = (std::clamp(p, -1.0f, 1.0f) + 1.0f) / 2.0f;
    // The mask leaves the low two bits free for the part of the sample count passed in bits.
    const unsigned rounded = static_cast<unsigned>(std::floor(t * 255.0f + 0.5f)) & 0xFC;
    const unsigned sixty_fourths = (static_cast<unsigned>(t * 64.0f) << 2) & 0xFF;
    return static_cast<unsigned char>(rounded | sixty_fourths | static_cast<unsigned>(bits & 3));
}

// Writing byte by byte fixes the wire order whatever the host's byte order and needs no alignment
// of the buffer.
void put_u16(unsigned char* out, unsigned v) {
    out[0] = static_cast<unsigned char>(v);
    out[1] = static_cast<unsigned char>(v >> 8);
}

void put_u24(unsigned char* out, unsigned v) {
    put_u16(out, v);
    out[2] = static_cast<unsigned char>(v >> 16);
}

unsigned get_u16(const unsigned char* in) { return in[0] | static_cast<unsigned>(in[1]) << 8; }

unsigned get_u24(const unsigned char* in) { return get_u16(in) | static_cast<unsigned>(in[2]) << 16; }

// Leaves the recorder's points in place; the callers reset it or set its point count afterwards.
void send_recorder(const rut_recorder& recorder) {
    unsigned char packet[erode_packet_bytes];
    const int length = encode_rut_packet(packet, recorder);
    if (length != 0) send_terrain_edit(packet, length);
}

bool push_point(const erode_point& p) {
    if (erode_queue_count >= erode_queue_size) {
        if (!erode_queue_full_reported) {
            print_message("Erode queue full!");
            erode_queue_full_reported = 1;
        }
        // The new point is dropped and the queued ones stay; the result tells queue_erode_packet
        // to stop.
        return false;
    }
    // Wraps past the end of the array: with read index 131070 and 3 points queued, the new one
    // goes to slot 1.
    erode_queue[(erode_queue_read + erode_queue_count) % erode_queue_size] = p;
    erode_queue_count += 1;
    return true;
}

// Digs the rut of one point and piles the dirt where the wheel threw it;
// false when the slope test skips it.
bool apply_point(terrain& ground, const erode_point& p, float rate) {
    const tile_erode_params& e = ground.tile_erode[tile_type_at(ground, p.x, p.z)];
    const float l = std::sqrt(p.push_x * p.push_x + p.push_z * p.push_z);
    // Undoes the recorder's mapping of strength to a push length of 0.125..1: length 0.5625 gives
    // 0.5. Anything at or below 0.125 carries no dirt.
    const float d = clamp01((l - 0.125f) * 8.0f / 7.0f);
    const float carried = d * e.erode_displacement;
    float tx = p.x, tz = p.z;
    // The pile lies opposite to the push. A zero push has no direction to divide out, so its
    // target stays at the point itself.
    if (l > 0.0f) {
        tx = p.x - p.push_x / l * carried;
        tz = p.z - p.push_z / l * carried;
    }
    const float h0 = get_terrain_height(ground, p.x, p.z);
    const float h1 = get_terrain_height(ground, tx, tz);
    const float rise = h1 - h0;
    // The limits scale with the carrying distance, so they bound a slope. When nothing is carried,
    // rise and both limits are 0 and the point passes; a height that is not a number fails.
    if (!(carried * e.erode_min_slope <= rise && rise <= carried * e.erode_max_slope)) return false;
    float v = rate / 2048.0f;
    // Throwing dirt downhill digs more: a drop of 1 over a distance of 2 with scale 0.5 multiplies
    // v by 1.25. The second test keeps the division from a zero distance.
    if (h1 < h0 && carried != 0.0f) v = v * (1.0f + e.erode_downhill_scale * (h0 - h1) / carried);
    // Positive where the ground is already below its reference height. It has to be read before
    // the digging below changes the heights.
    const float depth = interpolate_terrain_field(ground, ground.reference_heights, p.x, p.z) - h0;
    float outer = 0, inner = 0;
    erode_limit_factors(e, depth, outer, inner);
    // The outer dig grows with the number of samples averaged into the point; the inner one does
    // not.
    const float w1 = raise_terrain(ground, p.x, p.z, e.erode_radius, -outer * v * e.erode_depth * static_cast<float>(p.samples));
    const float w2 = raise_terrain(ground, p.x, p.z, e.erode_inner_radius, -inner * v * e.erode_inner_depth);
    // The pile is computed from what the two digs returned, not from the depths asked for, so it
    // follows what they actually did.
    add_terrain_volume(ground, tx, tz, e.erode_radius, -(w1 + w2));
    return true;
}

}  // namespace

void set_terrain_edit_sender(terrain_edit_sender sender) { installed_sender = sender; }

void send_terrain_edit(const unsigned char* bytes, int length) {
    if (installed_sender)
        installed_sender(bytes, length);
    else
        queue_erode_packet(bytes, length);
}

// Reads two curves over depth at a fractional table index j, linear between points and constant
// beyond both ends. The depths must ascend.
void erode_limit_factors(const tile_erode_params& e, float c, float& outer, float& inner) {
    const int count = std::clamp(e.limit_count, 0, erode_limit_points);
    if (count == 0) {
        // A tile type without limit points digs at full rate at any depth.
        outer = inner = 1.0f;
        return;
    }
    float j = 0.0f;
    if (count >= 2 && !(c < e.limit_depth[0])) {
        // Starting at the last point covers depths beyond the table, where the loop finds no
        // deeper entry.
        j = static_cast<float>(count - 1);
        for (int i = 1; i < count; ++i)
            if (c < e.limit_depth[i]) {
                const float span = e.limit_depth[i] - e.limit_depth[i - 1];
                // For depths 0, 4, 8 and c = 5 the first deeper entry is i = 2, so j = 1 + 1/4 and
                // the result lies a quarter of the way from point 1 to point 2.
                j = static_cast<float>(i - 1) + (span > 0.0f ? (c - e.limit_depth[i - 1]) / span : 0.0f);
                break;
            }
    }
    const int i0 = std::clamp(static_cast<int>(std::floor(j)), 0, count - 1);
    // At the last point the clamp makes it its own neighbour, which keeps the read inside the
    // table.
    const int i1 = std::clamp(i0 + 1, 0, count - 1);
    const float f = j - static_cast<float>(i0);
    outer = e.limit_outer[i0] + f * (e.limit_outer[i1] - e.limit_outer[i0]);
    inner = e.limit_inner[i0] + f * (e.limit_inner[i1] - e.limit_inner[i0]);
}

int encode_rut_packet(std::span<unsigned char, erode_packet_bytes> buffer, const rut_recorder& r) {
    const int n = std::clamp(r.point_count, 0, rut_recorder_points);
    if (n == 0) return 0;
    unsigned char* out = buffer.data();
    out[0] = 1;
    // The margin of 1/16 exceeds the rounding of a u16 bound (units of about 1/32) and leaves room
    // for steps that also correct the previous point's error.
    const float wanted[4] = {r.delta_min[0] - 1.0f / 16, r.delta_min[1] - 1.0f / 16, r.delta_max[0] + 1.0f / 16,
                             r.delta_max[1] + 1.0f / 16};
    float range[4];
    for (int i = 0; i < 4; ++i) {
        const unsigned q = quantise(wanted[i], -1024.0f, 1024.0f, 65535.0);
        put_u16(out + 1 + 2 * i, q);
        range[i] = decode_step_range(q);
    }
    const float size = current_terrain->size;
    float position[2];
    for (int axis = 0; axis < 2; ++axis) {
        const float v = axis == 0 ? r.points[0].x : r.points[0].z;
        const unsigned q = size > 0.0f ? quantise(v, 0.0f, size, 16777215.0) : 0;
        put_u24(out + 9 + 3 * axis, q);
        position[axis] = decode_first(size, q);
    }
    // The sample count is split over both push bytes, low two bits first: 13 is sent as 1 and 3
    // and rejoined as 3 * 4 + 1. Four bits hold at most 15.
    out[15] = encode_push(r.points[0].push_x, r.points[0].samples);
    out[16] = encode_push(r.points[0].push_z, r.points[0].samples >> 2);
    for (int k = 1; k < n; ++k) {
        const erode_point& p = r.points[k];
        unsigned char* step = out + 17 + 4 * (k - 1);
        for (int axis = 0; axis < 2; ++axis) {
            const float low = range[axis], high = range[axis + 2];
            const float v = axis == 0 ? p.x : p.z;
            // The step is measured from the decoded position, not from the previous exact point,
            // so rounding errors are corrected by the next step instead of adding up along the
            // packet.
            const unsigned u = high > low ? quantise(v - position[axis], low, high, 255.0) : 0;
            step[axis] = static_cast<unsigned char>(u);
            position[axis] += decode_step(low, high, step[axis]);
        }
        step[2] = encode_push(p.push_x, p.samples);
        step[3] = encode_push(p.push_z, p.samples >> 2);
    }
    return 17 + 4 * (n - 1);
}

void queue_erode_packet(const unsigned char* bytes, int length) {
    if (!bytes || length < 17 || bytes[0] != 1) return;
    const terrain& ground = *current_terrain;
    if (!ground.heights || !(ground.size > 0.0f)) return;
    // Left-over bytes that do not fill a 4-byte step are ignored: length 26 gives 9 / 4 + 1 = 3
    // points.
    const int n = (length - 17) / 4 + 1;
    if (n > erode_queue_size) return;
    const float low[2] = {decode_step_range(get_u16(bytes + 1)), decode_step_range(get_u16(bytes + 3))};
    const float high[2] = {decode_step_range(get_u16(bytes + 5)), decode_step_range(get_u16(bytes + 7))};
    // Decoded twice: checked whole first, so a bad packet queues nothing.
    for (int pass = 0; pass < 2; ++pass) {
        // Rebuilt in both passes, because the steps accumulate in p and the second pass must start
        // again from the first position.
        erode_point p{};
        p.x = decode_first(ground.size, get_u24(bytes + 9));
        p.z = decode_first(ground.size, get_u24(bytes + 12));
        for (int k = 0; k < n; ++k) {
            // Points at the two push bytes. For later points the two step bytes lie just before
            // them: for k = 1 the pushes are at 19 and 20, the steps at 17 and 18.
            const unsigned char* push = k == 0 ? bytes + 15 : bytes + 17 + 4 * (k - 1) + 2;
            if (k > 0) {
                p.x += decode_step(low[0], high[0], push[-2]);
                p.z += decode_step(low[1], high[1], push[-1]);
            }
            p.push_x = decode_push(push[0]);
            p.push_z = decode_push(push[1]);
            p.samples = (push[1] & 3) << 2 | (push[0] & 3);
            if (pass == 0) {
                // The first position cannot leave the field by its encoding, but the accumulated
                // steps can.
                const bool on_field = p.x >= -field_margin && p.x <= ground.size + field_margin &&
                                      p.z >= -field_margin && p.z <= ground.size + field_margin;
                if (!on_field) return;
            } else if (!push_point(p)) {
                // A full ring cuts the packet short; its points pushed so far remain queued.
                return;
            }
        }
    }
}

void process_erode_queue(const float* protected_point, float rate) {
    terrain& ground = *current_terrain;
    // Once the wait has run out, this call ignores the protected position, so a rider who stays
    // put cannot block the queue for good.
    if (erode_deadline_tick < current_tick) {
        erode_deadline_tick = INT_MAX;
        protected_point = nullptr;
    }
    if (!ground.heights) return;
    // Grows with the backlog so that a long queue drains faster: 32 points when nearly empty, 132
    // with 6400 waiting.
    int budget = (erode_queue_count >> 6) + 32;
    bool held_back = false;
    while (erode_queue_count > 0 && budget > 0) {
        // Copied without removing it, so a point held back below stays at the head.
        const erode_point p = erode_queue[erode_queue_read];
        if (protected_point) {
            const float dx = p.x - protected_point[0], dz = p.z - protected_point[1];
            // Within 10 units of the protected position. Stopping here rather than skipping the
            // point keeps the digging in queue order, so later points wait behind it too.
            if (dx * dx + dz * dz < 100.0f) {
                held_back = true;
                break;
            }
        }
        erode_queue_read = (erode_queue_read + 1) % erode_queue_size;
        erode_queue_count -= 1;
        // Points that the slope test skips use up budget as well, which bounds the work of a call.
        budget -= 1;
        // Only a point dug ends the hold-back wait.
        if (apply_point(ground, p, rate)) erode_deadline_tick = INT_MAX;
    }
    if (held_back) {
        const long long deadline = static_cast<long long>(current_tick) + 256;
        // The minimum keeps an earlier deadline, so repeated hold-backs do not postpone it: one
        // set at tick 1000 stays 1256 and expires at 1257. The sum is 64-bit so that it cannot
        // overflow near INT_MAX.
        erode_deadline_tick = static_cast<int>(std::min<long long>({erode_deadline_tick, deadline, INT_MAX}));
    }
}

void reset_erode_queue() {
    erode_queue_count = 0;
    erode_queue_read = 0;
    erode_deadline_tick = INT_MAX;
}

// Averages the samples into the next point slot. Unless it resets the recorder, it leaves the sums
// and sample count to the caller, which must restart or reset them.
void flush_rut_recorder(rut_recorder& r) {
    if (r.sample_count <= 0) return;
    // Makes room first, so that slot c below exists. The old step bounds may stay, since they are
    // read again only from the third point on.
    if (r.point_count >= rut_recorder_points) {
        send_recorder(r);
        r.point_count = 0;
    }
    const int c = r.point_count;
    const float n = static_cast<float>(r.sample_count);
    r.points[c] = erode_point{r.sum_position[0] / n, r.sum_position[1] / n, r.sum_push[0] / n, r.sum_push[1] / n,
                              r.sample_count};
    if (c == 0) {
        r.point_count = 1;
        r.last_point_tick = current_tick;
        return;
    }
    const float s[2] = {r.points[c].x - r.points[c - 1].x, r.points[c].z - r.points[c - 1].z};
    float low[2] = {s[0], s[1]}, high[2] = {s[0], s[1]};
    // The second point makes the first step, so bounds left from an earlier batch must not be
    // merged in.
    if (c > 1)
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = std::min(r.delta_min[axis], s[axis]);
            high[axis] = std::max(r.delta_max[axis], s[axis]);
        }
    const float spread = std::max(high[0] - low[0], high[1] - low[1]);
    // One byte covers the whole step range, so a spread of 64 already means about 0.25 units per
    // code. Steps of -40 and 30 spread 70: the earlier points are sent with their old bounds and
    // the new one starts the next batch.
    if (spread > 64.0f) {
        send_recorder(r);
        const erode_point newest = r.points[c];
        reset_rut_recorder(r);
        r.points[0] = newest;
        r.point_count = 1;
        r.last_point_tick = current_tick;
        return;
    }
    for (int axis = 0; axis < 2; ++axis) {
        r.delta_min[axis] = low[axis];
        r.delta_max[axis] = high[axis];
    }
    r.point_count += 1;
    r.last_point_tick = current_tick;
}

void record_rut_point(rut_recorder& r, const wheel_contact& contact) {
    const terrain& ground = *current_terrain;
    // A wheel off the ground, or one pushing too weakly below, falls through to the idle check at
    // the end.
    if (contact.depth > 0.0f && ground.tile_map) {
        const tile_erode_params& e = ground.tile_erode[tile_type_at(ground, contact.point.x, contact.point.z)];
        const dReal* v = dBodyGetLinearVel(contact.body);
        const float speed = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        const float k = ramp(speed, e.erode_off_speed, e.erode_on_speed);
        const vec3& pv = contact.point_velocity;
        const float slip = ramp(std::sqrt(pv.x * pv.x + pv.y * pv.y + pv.z * pv.z), e.erode_slip_lower, e.erode_slip_upper);
        const float l = e.erode_slip_base_scale + slip * (e.erode_slip_scale - e.erode_slip_base_scale);
        // The horizontal part of the contact force, scaled by speed and by slip; the vertical part
        // f1[1] is left out.
        const float f[2] = {l * k * static_cast<float>(contact.feedback.f1[0]),
                            l * k * static_cast<float>(contact.feedback.f1[2])};
        const float force_squared = f[0] * f[0] + f[1] * f[1];
        // The second test keeps the force well above zero for the division below even where
        // erode_lower is 0.
        if (force_squared > e.erode_lower * e.erode_lower && force_squared > 1.0f / 1024.0f) {
            const float force = std::sqrt(force_squared);
            const float strength = ramp(force, e.erode_lower, e.erode_upper);
            // Gives the push a length of 0.125 at erode_lower, rising to 1 at erode_upper: with
            // limits 100 and 500, a force of 300 yields 0.5625.
            const float scale = (0.125f + 0.875f * strength) / force;
            const float push[2] = {f[0] * scale, f[1] * scale};
            const float x = contact.point.x, z = contact.point.z;
            float d = 0.0f;
            if (r.sample_count >= 1)
                d = std::sqrt((x - r.last_position[0]) * (x - r.last_position[0]) +
                              (z - r.last_position[1]) * (z - r.last_position[1]));
            r.last_position[0] = x;
            r.last_position[1] = z;
            // A point takes samples until it has its maximum number or the wheel has travelled
            // half a unit.
            if (r.sample_count < rut_point_max_samples && r.travel + d < 0.5f) {
                r.sum_position[0] += x;
                r.sum_position[1] += z;
                r.sum_push[0] += push[0];
                r.sum_push[1] += push[1];
                r.travel += d;
                r.sample_count += 1;
                return;
            }
            // The sample that did not fit is left out of the closed point and begins the next one.
            flush_rut_recorder(r);
            r.sum_position[0] = x;
            r.sum_position[1] = z;
            r.sum_push[0] = push[0];
            r.sum_push[1] = push[1];
            if (r.sample_count == rut_point_max_samples)
                r.travel = 0.0f;
            else
                r.travel = r.travel + d - 0.5f < 0.5f ? r.travel + d - 0.5f : 0.0f;
            r.sample_count = 1;
            return;
        }
    }
    // A wheel that has stopped digging would keep its last points forever; after 64 ticks without
    // a new point they are sent.
    if (r.point_count >= 1 && static_cast<long long>(r.last_point_tick) + 64 < current_tick) {
        flush_rut_recorder(r);
        // The flush may already have sent a batch, leaving the newest point alone in the recorder,
        // so this sends what remains.
        if (r.point_count >= 1) send_recorder(r);
        reset_rut_recorder(r);
    }
}

void record_bike_ruts(bike& b) {
    record_rut_point(b.front_ruts, b.front_contact);
    record_rut_point(b.rear_ruts, b.rear_contact);
}
