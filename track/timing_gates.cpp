// Reading and writing the timing gates and the race gate sequence.
#include "track/timing_gates.h"

#include "core/file_stream.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/textures.h"
#include "track/globals.h"
#include "kevo/kevo.h"
#include "sim/bike_step.h"
#include "sim/collision_shapes.h"
#include "track/object_reader.h"
#include "track/statues.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns a track's start places, gates and lap orders from text into global tables, and prints
// those tables back in the same layout. read_timing_gates empties the gate tables through
// free_timing_gates, collects gates and lap entries in local arrays, and fills the globals once
// both laps have passed its checks. Start places go straight into their fixed arrays, with a
// statue added for each, so they survive a rejected gate section. The switch point counts size the
// racing line tables and are needed again to free them. The statue list must be ready before a
// read.
timing_gate* timing_gates = nullptr;
int timing_gate_count = 0;
int* race_gate_sequence = nullptr;
int first_lap_gate_count = 0;
int lap_gate_count = 0;
int first_lap_switch_point_count = 0;
int lap_switch_point_count = 0;
racing_line_slot* racing_line_slots = nullptr;
int* best_line_chains = nullptr;
int racing_line_id_counter = 0;

float start_positions[max_start_positions][3];
float start_angles[max_start_positions];
int start_gate_statues[max_start_positions];
int start_position_count = 0;

namespace {

// In the order model, texture, shape. The reader fills in left-out names from this table and the
// writer drops names equal to it, so both must share it.
constexpr const char* default_gate_names[3] = {"@startgate.zq", "@startgate.ppm", "@startgate.shp"};

const char* skip_blanks(const char* text) {
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// One start place line; false (after a report when the line is bad rather
// than the end of the section) when it is none.
bool read_start_place(object_reader& in, const char* line, int k) {
    float v[4];
    char names[3][object_name_bytes] = {};
    // The count of stored fields picks the case: 4 is a place without names, 5 adds a model name
    // alone, 7 has all three, and 3 or fewer is a bad line. A name of 1023 characters needs 1024
    // bytes with its ending zero.
    int n = std::sscanf(line, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], names[0], names[1],
                        names[2]);
    if (n <= 3) {
        in.report("bad start place");
        return false;
    }
    if (k == max_start_positions) {
        in.reportf("more than %d start places", max_start_positions);
        return false;
    }
    // %f also accepts words such as "inf" and "nan", which would spoil the angle and the statue's
    // position.
    for (float x : v)
        if (!std::isfinite(x)) {
            in.report("not a finite number");
            return false;
        }
    const char* chosen[3];
    for (int i = 0; i < 3; ++i) {
        if (n < 5 + i) {
            chosen[i] = default_gate_names[i];
            continue;
        }
        if (!check_object_name(in, names[i])) return false;
        // sscanf stores no empty name, so one found here was emptied by check_object_name; it is
        // passed on as null, not replaced by the default.
        chosen[i] = names[i][0] ? names[i] : nullptr;
    }
    const float a = wrap_start_angle(v[3]);
    start_positions[k][0] = v[0];
    start_positions[k][1] = v[1];
    start_positions[k][2] = v[2];
    start_angles[k] = a;
    // The statue stands 3 units from the place, against the direction (sin a, cos a): angle 0 puts
    // it at z - 3, angle pi/2 at x - 3. Its index is kept so that write_timing_gates can look up
    // its names.
    start_gate_statues[k] = add_statue(v[0] - 3.0f * std::sin(a), v[1], v[2] - 3.0f * std::cos(a), a, chosen[0],
                                       chosen[1], chosen[2]);
    return true;
}

// The start section after its word; true when it ended at "checkpoints:",
// with the reader placed after that word.
bool read_start_places(object_reader& in) {
    int k = 0;
    bool found = false;
    while (in.begin_item()) {
        const char* line = skip_blanks(in.rest_of_line());
        if (begins_with_word(line, "checkpoints:")) {
            in.move_to(line + std::strlen("checkpoints:"));
            found = true;
            break;
        }
        if (!read_start_place(in, line, k)) break;
        k += 1;
    }
    // Also reached after a bad line, so the places before that line stay in use.
    start_position_count = k;
    return found;
}

// One list of sequence entries after its word, with its switch points.
void read_sequence_part(object_reader& in, int* entries, int& count, int& switch_points) {
    int value = 0;
    while (in.begin_item() && in.integer(value)) {
        if (count == max_gate_sequence) {
            in.reportf("more than %d gates in a lap", max_gate_sequence);
            return;
        }
        entries[count++] = value;
        // 99999 still counts as a switch point, 100000 does not. A negative entry counts too, and
        // normalised_entry makes it 0, still a switch point, so the count agrees with the stored
        // sequence.
        if (value <= plain_gate_offset - 1) switch_points += 1;
    }
}

// Clamps an entry to the gates that were read and keeps its kind. With 5 gates, 7 becomes 4,
// 100007 becomes 100004 and -3 becomes 0. gate_count must be at least 1, or the clamp would yield
// -1.
int normalised_entry(int e, int gate_count) {
    if (e < 0) return 0;
    const int offset = e >= plain_gate_offset ? plain_gate_offset : 0;
    return offset + std::min(e % plain_gate_offset, gate_count - 1);
}

const char* name_or_null(const char* name) { return name ? name : "null"; }

}  // namespace

void clear_racing_line_slot(racing_line_slot& slot) {
    // This overwrites the points pointer, so a slot that owns points must have them freed first.
    slot = racing_line_slot{};
    slot.segment_ticks = slot.pair_ticks = slot.best_segment_ticks = slot.best_pair_ticks = 1000000;
}

float wrap_start_angle(float a) {
    constexpr float pi = 3.14159265358979f;
    // Angles in range come back unchanged, so pi does not turn into -pi.
    if (a >= -pi && a <= pi) return a;
    // t counts whole turns from -pi, and its fraction is the place within one turn. For a = 4, t
    // is about 1.137, and 0.137 of a turn less pi gives -2.283.
    const float t = (a + pi) / (2.0f * pi);
    return (t - std::floor(t)) * (2.0f * pi) - pi;
}

void free_timing_gates() {
    if (racing_line_slots) {
        // The number of slots is stored nowhere else, so the points must be freed before the
        // switch point counts go back to 0 and before the slots themselves are freed.
        const int slots = (first_lap_switch_point_count + lap_switch_point_count) * racing_line_slots_per_switch_point;
        for (int i = 0; i < slots; ++i) free_memory(racing_line_slots[i].points);
    }
    for (void* block : {static_cast<void*>(timing_gates), static_cast<void*>(race_gate_sequence),
                        static_cast<void*>(racing_line_slots), static_cast<void*>(best_line_chains)})
        free_memory(block);
    timing_gates = nullptr;
    race_gate_sequence = nullptr;
    racing_line_slots = nullptr;
    best_line_chains = nullptr;
    timing_gate_count = first_lap_gate_count = lap_gate_count = 0;
    first_lap_switch_point_count = lap_switch_point_count = 0;
}

void read_timing_gates(const char* path) {
    free_timing_gates();
    start_position_count = 0;
    file_handle stream(open_file(path, "rb"));
    if (!stream) return;
    object_reader in(stream.get(), "timing_gates");

    char word[object_name_bytes] = "";
    bool at_gates = false;
    if (in.begin_item() && in.word(word)) {
        if (std::strcmp(word, "startinggate:") == 0)
            at_gates = read_start_places(in);
        else
            at_gates = std::strcmp(word, "checkpoints:") == 0;
    }
    if (!at_gates) return;

    timing_gate gates[max_timing_gates];
    int gate_count = 0;
    for (;;) {
        float radius = 0;
        // The word after the last gate, such as "firstlap:", is no number; it ends the loop and is
        // read as a word below.
        if (!in.begin_item() || !in.number(radius)) break;
        if (gate_count == max_timing_gates) {
            in.reportf("more than %d gates", max_timing_gates);
            break;
        }
        timing_gate& g = gates[gate_count];
        g = timing_gate{};
        g.radius = radius;
        if (!read_bracketed_triple(in, g.point) || !read_bracketed_triple(in, g.direction)) {
            in.report("bad gate");
            break;
        }
        gate_count += 1;
    }

    // Neither part exceeds max_gate_sequence entries, so the normal lap can start right behind the
    // first lap, at sequence + first, and still fit.
    int sequence[2 * max_gate_sequence];
    int first = 0, lap = 0, first_switch = 0, lap_switch = 0;
    if (in.begin_item() && in.word(word) && std::strcmp(word, "firstlap:") == 0) {
        read_sequence_part(in, sequence, first, first_switch);
        if (!in.begin_item() || !in.word(word)) word[0] = '\0';
    }
    if (std::strcmp(word, "normallap:") == 0) read_sequence_part(in, sequence + first, lap, lap_switch);
    // Both laps need an entry and a switch point: a normal lap of "100000 100001" has none of the
    // latter, so the track gets no gates. The globals are still empty from the free above.
    if (in.failed || gate_count == 0 || first == 0 || lap == 0 || first_switch == 0 || lap_switch == 0) return;

    timing_gate_count = gate_count;
    timing_gates = static_cast<timing_gate*>(allocate_or_die(sizeof(timing_gate) * static_cast<size_t>(gate_count)));
    std::copy_n(gates, gate_count, timing_gates);
    first_lap_gate_count = first;
    lap_gate_count = lap;
    first_lap_switch_point_count = first_switch;
    lap_switch_point_count = lap_switch;
    race_gate_sequence = static_cast<int*>(allocate_or_die(sizeof(int) * static_cast<size_t>(first + lap)));
    for (int i = 0; i < first + lap; ++i) race_gate_sequence[i] = normalised_entry(sequence[i], gate_count);

    const int points = first_switch + lap_switch;
    const size_t slots = static_cast<size_t>(points) * racing_line_slots_per_switch_point;
    racing_line_slots = static_cast<racing_line_slot*>(allocate_or_die(sizeof(racing_line_slot) * slots));
    for (size_t i = 0; i < slots; ++i) clear_racing_line_slot(racing_line_slots[i]);
    best_line_chains = static_cast<int*>(allocate_or_die(sizeof(int) * 3 * static_cast<size_t>(points)));
    std::fill_n(best_line_chains, 3 * points, 0);
    racing_line_id_counter = 0;
    if (debug_level)
        kevo_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", timing_gate_count,
                 first_lap_gate_count, lap_gate_count);
}

int write_timing_gates() {
    file_handle stream = create_object_file("timing_gates");
    if (!stream) return 0;
    file_stream* out = stream.get();
    if (start_position_count > 0) {
        print_to_file(out, "startinggate:\n");
        for (int k = 0; k < start_position_count; ++k) {
            print_to_file(out, "[%f %f %f]", static_cast<double>(start_positions[k][0]),
                          static_cast<double>(start_positions[k][1]), static_cast<double>(start_positions[k][2]));
            print_to_file(out, " %f", static_cast<double>(start_angles[k]));
            const char* names[3] = {default_gate_names[0], default_gate_names[1], default_gate_names[2]};
            const int index = start_gate_statues[k];
            // Without a statue at this index the default names stay, and the line is written
            // without names.
            if (index >= 0 && index < statues.count) {
                const statue& s = statues[index];
                names[0] = s.model ? name_or_null(get_model_name(*s.model)) : "null";
                names[1] = s.texture ? name_or_null(get_texture_name(s.texture)) : "null";
                names[2] = s.shape ? name_or_null(get_shape_name(s.shape)) : "null";
            }
            // The reader assigns names by position, so a single name that differs from its default
            // makes all three be written.
            bool defaults = true;
            for (int i = 0; i < 3; ++i) defaults = defaults && std::strcmp(names[i], default_gate_names[i]) == 0;
            if (defaults)
                print_to_file(out, "\n");
            else
                print_to_file(out, " %s %s %s\n", names[0], names[1], names[2]);
        }
    }
    if (timing_gate_count > 0) {
        print_to_file(out, "checkpoints:\n");
        for (int i = 0; i < timing_gate_count; ++i) {
            const timing_gate& g = timing_gates[i];
            print_to_file(out, "%f ", static_cast<double>(g.radius));
            print_to_file(out, "[%f %f %f]", static_cast<double>(g.point[0]), static_cast<double>(g.point[1]),
                          static_cast<double>(g.point[2]));
            print_to_file(out, " ");
            print_to_file(out, "[%f %f %f]", static_cast<double>(g.direction[0]), static_cast<double>(g.direction[1]),
                          static_cast<double>(g.direction[2]));
            print_to_file(out, "\n");
        }
    }
    // Both laps share one array: with 4 first-lap and 3 normal-lap entries, the parts are indices
    // 0 to 3 and 4 to 6.
    const struct {
        const char* word;
        int start, count;
    } parts[2] = {{"firstlap:\n", 0, first_lap_gate_count}, {"normallap:\n", first_lap_gate_count, lap_gate_count}};
    for (const auto& part : parts) {
        if (part.count <= 0) continue;
        print_to_file(out, "%s", part.word);
        for (int i = 0; i < part.count; ++i) print_to_file(out, "%d ", race_gate_sequence[part.start + i]);
        print_to_file(out, "\n");
    }
    return 1;
}
