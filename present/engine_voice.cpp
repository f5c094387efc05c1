// Engine voice synthesis and placement.
#include "present/engine_voice.h"

#include "core/globals.h"
#include "kevo/kevo.h"
#include "sim/bike.h"
#include "sim/drivetrain.h"

#include <cmath>
#include <span>

namespace {

// Turns a bike's engine speed and torque into streamed sound and places it for the listener. A
// render call measures how far the ring is behind its lead over the play position, synthesises
// that many samples, converts them to bytes and writes them to the stream, then sets rate, volume
// and pan. During synthesis a phase counter triggers firings, and a firing points four cursors at
// table cells to be mixed. The ring, phase, cursors and last engine speed live in rider_voice, so
// successive calls continue one another.
constexpr int ring_mask = voice_ring_length - 1;
constexpr int phase_one = 1 << 24;  // one engine cycle
constexpr int lead_samples = 4410;  // the write index stays 0.1 s ahead of the play position
// Bounds the work of one call after a long pause; later calls make up what is left.
constexpr int max_samples_per_call = 8820;
// Above this the firings and cursor steps no longer fit their fixed point.
constexpr float max_firing_frequency = 22050.0f;

// Scratch space shared by all voices, holding one call's block until it is written.
unsigned char stream_bytes[voice_ring_length];

float clamp_unit(float x) { return x > 1.0f ? 1.0f : x >= 0.0f ? x : 0.0f; }  // not a number: 0

// Phase added per sample. For example, 100 Hz at a synthesis rate of 44100 gives 38044, so the
// phase reaches phase_one after about 441 samples.
int phase_step_for(float frequency) {
    return static_cast<int>(std::lround(static_cast<double>(frequency) / synthesis_rate * phase_one));
}

// The index of the first value above x, and the two neighbours around it
// within 0 .. count - 1, with the blend between them.
struct table_span {
    int lower, upper;
    float blend;
};
// Rows are walked with a stride of one table row, columns with a stride of 1. With values 1000,
// 2000, 3000 and x = 2500, i stops at 2, giving lower 1, upper 2 and blend 0.5. Outside the table
// both neighbours are the same edge entry.
table_span find_span(const sound_table_cell* cells, int count, int stride, bool rows, float x) {
    int i = 0;
    while (i < count && !((rows ? cells[i * stride].row_value : cells[i * stride].column_value) > x)) ++i;
    table_span s{i - 1 < 0 ? 0 : i - 1, i > count - 1 ? count - 1 : i, 1.0f};
    if (s.lower != s.upper) {
        const float a = rows ? cells[s.lower * stride].row_value : cells[s.lower * stride].column_value;
        const float b = rows ? cells[s.upper * stride].row_value : cells[s.upper * stride].column_value;
        // Values out of order or equal blend fully into the upper one.
        s.blend = b > a ? clamp_unit((x - a) / (b - a)) : 1.0f;
    }
    return s;
}

// A cell's samples hold several cycles of equal length, and n selects one. With 8000 samples in 4
// cycles the length is 2000, so c = 6 wraps to cycle 2 and starts at sample 4000. Position and
// step carry 10 fraction bits; the start is cut to a whole sample before scaling. cell.cycles must
// not be zero, nor remap_count when a remap is present.
void restart_cursor(voice_cursor& cursor, const sound_table_cell& cell, unsigned n, float weight, float frequency) {
    const unsigned c = cell.remap ? cell.remap[n % static_cast<unsigned>(cell.remap_count)] : n;
    const double length = static_cast<double>(cell.sample_count) / cell.cycles;
    cursor.samples = cell.samples;
    cursor.sample_count = cell.sample_count;
    cursor.weight = weight;
    cursor.position = static_cast<unsigned>(length * (c % static_cast<unsigned>(cell.cycles))) * 1024u;
    cursor.step = static_cast<unsigned>(static_cast<double>(frequency) / synthesis_rate * length * 1024.0);
}

// One firing at sample k of count: pick and blend the cells for the engine
// speed and load, and restart the cursors on their next cycle.
void fire(rider_voice& voice, float rpm, float load, int k, int count, int& phase_step) {
    const engine_sound_profile& p = voice.profile;
    const engine_sound_table& table = *p.sound_table;
    // Unsigned, so the counter can wrap without producing a negative list index.
    const unsigned n = static_cast<unsigned>(voice.cycle_counter);
    // Ramps the speed across the block. Going from 3000 to 3400 rpm, a firing at sample 100 of 400
    // sees 3100.
    const float speed = voice.last_rpm + (static_cast<float>(k) / static_cast<float>(count)) * (rpm - voice.last_rpm);
    // A profile not yet through set-up may still have an empty list.
    const float scale = p.scale_count > 0 ? p.scale[n % static_cast<unsigned>(p.scale_count)] : 1.0f;
    const float bias = p.bias_count > 0 ? p.bias[n % static_cast<unsigned>(p.bias_count)] : 0.0f;
    const float target = scale * (bias + speed);
    const float r = target > p.minimum_rpm ? target : p.minimum_rpm;

    const table_span rows = find_span(table.cells, table.rows, table.columns, true, r);
    const table_span columns = find_span(table.cells, table.columns, 1, false, load);

    // Subtracting a cycle instead of zeroing keeps the overshoot, so firing times do not drift.
    voice.phase -= phase_one;
    voice.cycle_counter = static_cast<int>(n + 1u);
    float frequency = r * p.firings_per_revolution / 60.0f;
    // Written as a negation so that a frequency that is not a number also becomes 5.
    if (!(frequency > 5.0f)) frequency = 5.0f;
    if (frequency > max_firing_frequency) frequency = max_firing_frequency;
    voice.firing_frequency = frequency;
    // Refers to the caller's local step, so the new rate applies from the next sample on.
    phase_step = phase_step_for(frequency);

    const float u = rows.blend, t = columns.blend;
    const int cell_rows[4] = {rows.lower, rows.upper, rows.lower, rows.upper};
    const int cell_columns[4] = {columns.lower, columns.lower, columns.upper, columns.upper};
    // Bilinear weights that add up to 1. With u = 0.25 and t = 0.5 they are 0.375, 0.125, 0.375
    // and 0.125.
    const float weights[4] = {(1 - u) * (1 - t), u * (1 - t), (1 - u) * t, u * t};
    for (int i = 0; i < 4; ++i)
        restart_cursor(voice.cursors[i], table.cells[cell_rows[i] * table.columns + cell_columns[i]], n + 1u, weights[i],
                       frequency);
}

}  // namespace

void synthesise_engine_voice(rider_voice& voice, float rpm, float torque, int count) {
    const engine_sound_profile& p = voice.profile;
    // Maps torque between the profile's low and high marks to 0 .. 1, the column coordinate of the
    // table.
    const float load = clamp_unit((torque - p.low_torque) / (p.high_torque - p.low_torque));
    int phase_step = phase_step_for(voice.firing_frequency);
    for (int k = 0; k < count; ++k) {
        float s = 0.0f;
        // The taps read earlier output back from the ring, which makes the pipe resonate. Masking
        // wraps an index on either side of the ring.
        for (int i = 0; i < pipe_tap_count; ++i)
            s += p.tap_gains[i] * voice.ring[static_cast<unsigned>(voice.write_index + p.tap_delays[i]) & ring_mask];
        for (voice_cursor& c : voice.cursors) {
            const unsigned index = c.position >> 10;
            // A cursor past the end of its samples adds silence until the next firing restarts it.
            if (c.samples && index < static_cast<unsigned>(c.sample_count)) s += c.weight * c.samples[index];
            c.position += c.step;
        }
        // Extreme pipe settings must not leave anything but numbers in the ring.
        s = s > 16.0f ? 16.0f : s >= -16.0f ? s : s < -16.0f ? -16.0f : 0.0f;
        // Stored before the firing check, so a firing triggered at this sample is first heard in
        // the next one.
        voice.ring[voice.write_index] = s;
        voice.phase += phase_step;
        if (voice.phase >= phase_one) fire(voice, rpm, load, k, count, phase_step);
        voice.write_index = (voice.write_index + 1) & ring_mask;
    }
    // Becomes the starting point of the next block's speed ramp.
    voice.last_rpm = rpm;
}

voice_placement place_engine_voice(const float position[3], const float velocity[3], float gain) {
    const float d[3] = {eye_position[0] - position[0], eye_position[1] - position[1], eye_position[2] - position[2]};
    const float s2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float s = std::sqrt(s2);
    float ratio = 1.0f, side = 0.0f;
    // Nearer than 1/32 of a unit the direction is unreliable, so pitch and pan stay neutral.
    if (s2 >= 1.0f / 1024.0f) {
        const float e[3] = {d[0] / s, d[1] / s, d[2] / s};
        const float numerator =
            1.0f - (camera_velocity[0] * e[0] + camera_velocity[1] * e[1] + camera_velocity[2] * e[2]) / speed_of_sound;
        // The direction runs from source to listener. A source approaching a still camera at a
        // tenth of the speed of sound gives 0.9 here, a ratio of about 1.11 and a higher pitch.
        const float denominator = 1.0f - (velocity[0] * e[0] + velocity[1] * e[1] + velocity[2] * e[2]) / speed_of_sound;
        ratio = 8.0f * denominator >= numerator ? numerator / denominator : 1.0f / 8.0f;
        side = e[0] * eye_matrix[0] + e[1] * eye_matrix[3] + e[2] * eye_matrix[6];
    }
    float rate = ratio * static_cast<float>(synthesis_rate);
    // The last arm is reached just when the rate is not a number, and falls back to the unshifted
    // rate.
    rate = rate > 1000000.0f ? 1000000.0f : rate >= 100.0f ? rate : rate < 100.0f ? 100.0f : synthesis_rate;
    // Full volume up to distance 1, then falling off: at 49 units the attenuation is 2 and the
    // volume is halved.
    float attenuation = (s - 1.0f) / 48.0f + 1.0f;
    if (!(attenuation > 1.0f)) attenuation = 1.0f;
    float volume = gain * 32767.0f / attenuation;
    volume = volume > 32767.0f ? 32767.0f : volume >= 0.0f ? volume : 0.0f;
    // Negated because the direction points from the source to the eye, not towards the source.
    float pan = -side * 32767.0f;
    if (!(pan >= -32767.0f && pan <= 32767.0f)) pan = pan > 0.0f ? 32767.0f : pan < 0.0f ? -32767.0f : 0.0f;
    return {static_cast<int>(rate), static_cast<int>(volume), static_cast<int>(pan)};
}

void render_engine_voice_from(const engine_voice_input& input, rider_voice& voice, float gain) {
    if (!voice.sample) return;
    const int position = kevo_get_sample_position(voice.sample);
    // Samples missing to restore the lead. With the play position at 1000 and the write index at
    // 5000, 410 are due. Masking handles the wrap and relies on a ring length that is a power of
    // two.
    int count = (position + lead_samples - voice.write_index) & ring_mask;
    if (count > 0) {
        if (count > max_samples_per_call) count = max_samples_per_call;
        synthesise_engine_voice(voice, input.rpm, input.torque, count);
        // Synthesis has already moved the write index past the block, so its beginning lies count
        // samples back.
        const int start = (voice.write_index - count) & ring_mask;
        for (int k = 0; k < count; ++k) {
            const float value = voice.ring[(start + k) & ring_mask];
            // Silence is byte 127. Ring values may reach 16 in size, so 1.5 would give about 318
            // and is clipped to 255.
            const long byte = std::lround(127.0f + 127.0f * value);
            stream_bytes[k] = static_cast<unsigned char>(byte < 0 ? 0 : byte > 255 ? 255 : byte);
        }
        kevo_write_sample(voice.sample, std::span<const uint8_t>(stream_bytes, static_cast<size_t>(count)), start);
    }
    // Runs even when no samples were due, so pitch, volume and pan keep following the listener.
    const voice_placement placement = place_engine_voice(input.position, input.velocity, gain);
    kevo_set_sample_rate(voice.sample, placement.rate);
    kevo_set_sample_volume(voice.sample, placement.volume);
    kevo_set_sample_pan(voice.sample, placement.pan);
}

void render_engine_voice(const bike& b, rider_voice& voice, int, float gain) {
    // Position and velocity start at zero and stay so for a bike without a frame body.
    engine_voice_input input{get_engine_rpm(b), get_engine_torque(b), {}, {}};
    if (dBodyID frame = get_rider_frame_body(b)) {
        const dReal* p = dBodyGetPosition(frame);
        const dReal* v = dBodyGetLinearVel(frame);
        for (int i = 0; i < 3; ++i) {
            input.position[i] = static_cast<float>(p[i]);
            input.velocity[i] = static_cast<float>(v[i]);
        }
    }
    render_engine_voice_from(input, voice, gain);
}
