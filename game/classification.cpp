// Running order, lap count, end of race, penalties and the results file.
#include "game/classification.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/memory.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "game/series.h"
#include "sim/bike.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Ranks the riders and decides when the race ends. Each update rebuilds running_order from the
// occupied slots, then settles the lap count of a timed race from it and asks whether anyone still
// holds the race open. Once nobody does, a second set of rows is built, charged with cutting
// penalties, sorted again and handed to the results file and the series. race_finished then turns
// further updates away. Gate ticks of -1 mean a gate without a time throughout.
running_order_row row_of(int slot) {
    const bike& b = *rider_slots[slot];
    const int gates = get_rider_next_gate(b);
    const int last = gates > 0 ? get_rider_gate_tick(b, gates - 1) : 0;
    return {slot, gates, last};
}

int fill_rows(running_order_row* rows) {
    int n = 0;
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slots[s]) rows[n++] = row_of(s);
    heap_sort(rows, n, sizeof(running_order_row), compare_running_order);
    return n;
}

// Such a rider neither keeps the race open nor adds to the field's expected section times.
bool warm_up_local_human(int slot) {
    return net_socket != -1 && online_start_place == no_slot && rider_slot_modes[slot] == mode_local_human;
}

// The earliest tick any rider passed sequence index g, or -1.
int earliest_tick_at(int g) {
    int best = -1;
    for (int i = 0; i < running_order_count; ++i) {
        const int t = get_rider_gate_tick(*rider_slots[running_order[i].slot], g);
        if (t != -1 && (best == -1 || t < best)) best = t;
    }
    return best;
}

// Finds the first lap o that any rider ended at or after time-up and lets the race run
// race_extra_laps beyond it. With 2 extra laps, time-up at 6000, lap 4 ended at 5900 and lap 5 at
// 6200, lap 4 raises the count to at least 7 and lap 5 caps it at 7.
void fix_lap_count(int leader_laps) {
    if (race_duration_ticks == 0 || current_tick < race_start_tick + race_duration_ticks) return;
    const int time_up = race_start_tick + race_duration_ticks;
    int o = std::min(std::max(leader_laps - 1, 1), race_lap_count);
    for (;;) {
        const int t = o >= 1 ? earliest_tick_at(lap_end_index(o)) : -1;
        // Nobody has ended this lap yet, so the count stays open until a later update.
        if (t == -1) return;
        if (t >= time_up) {
            race_lap_count = std::min(race_lap_count, o + race_extra_laps);
            return;
        }
        race_lap_count = std::max(race_lap_count, o + race_extra_laps + 1);
        o += 1;
    }
}

// A rider who has not finished keeps the race open while it may still ride.
bool holds_race_open(int slot) {
    const int mode = rider_slot_modes[slot];
    if (net_socket == -1) {
        if (mode != mode_history) return true;
        // A rider replayed from history counts as riding until the newer tick of its pair lies
        // more than ten seconds back.
        int older = 0, newer = 0;
        if (!get_rider_history_pair(slot, current_tick, older, newer)) return false;
        return current_tick - newer <= ticks_of_seconds(10);
    }
    // Tested before the local slot, which would otherwise keep the race open for a local human
    // without a start place.
    if (warm_up_local_human(slot)) return false;
    if (slot == local_rider_slot) return true;
    // A remote rider whose last state is a second old or more no longer holds up the end.
    return (current_tick - int(rider_identities[slot].last_state_tick)) * time_step < 1.0;
}

bool race_is_over() {
    for (int i = 0; i < running_order_count; ++i) {
        const int slot = running_order[i].slot;
        if (!has_rider_finished(*rider_slots[slot]) && holds_race_open(slot)) return false;
    }
    // Also reached with no rows at all, so an empty field ends the race at once.
    return true;
}

// Whether every gate strictly between from and to has a tick.
bool passed_between(const bike& b, int from, int to) {
    for (int g = from + 1; g < to; ++g)
        if (get_rider_gate_tick(b, g) == -1) return false;
    return true;
}

// Ticks from from to to, or -1 when the rider did not ride it cleanly.
int clean_section(const bike& b, int from, int to) {
    // A from of -1 stands for the start, when the very first gates were missed, and counts from
    // tick 0 just as previous does in cutting_penalty.
    const int a = from < 0 ? 0 : get_rider_gate_tick(b, from);
    const int z = get_rider_gate_tick(b, to);
    if (a == -1 || z == -1 || !passed_between(b, from, to) || z - a < 0) return -1;
    return z - a;
}

// Ticks of track-cutting penalty: every run of missed gates costs what the
// field needs over that stretch, plus a second of grace, beyond the time
// the rider took.
int cutting_penalty(const bike& b, int gates) {
    int penalty = 0, missed = 0, previous = 0;
    for (int g = 0; g < gates; ++g) {
        const int t = get_rider_gate_tick(b, g);
        if (t == -1) {
            missed += 1;
            continue;
        }
        if (missed > 0) {
            // The stretch runs from the last gate with a tick to this one. With gates 4 and 5
            // missed, g is 6 and from is 3; if the field needs 400 ticks, the grace is 100 and the
            // rider took 200, the penalty is 300.
            const int e = get_expected_section_ticks(g - missed - 1, g) + ticks_of_seconds(1);
            if (e > t - previous) penalty += e - (t - previous);
            missed = 0;
        }
        previous = t;
    }
    return penalty;
}

// Turns a penalty longer than the rider's best lap into lost laps and adds the rest as time. With
// a best lap of 3000, a penalty of 7000 takes two laps and adds 1000 ticks. Only the row changes;
// the rider's own gate ticks stay as they were.
void apply_penalty(running_order_row& row) {
    const bike& b = *rider_slots[row.slot];
    int penalty = cutting_penalty(b, row.gates_passed);
    const int best = get_rider_best_lap(b);
    const int start = best > 1 ? get_rider_gate_tick(b, lap_end_index(best - 1)) : -1;
    const int end = best > 1 ? get_rider_gate_tick(b, lap_end_index(best)) : -1;
    // A lap with a missing end (server gate times can leave -1) has no
    // length to take away; a lap of 0 ticks or less would take every lap.
    if (start != -1 && end != -1 && end > start) {
        const int lap = end - start;
        // Laps stop being taken once the row is down to the first lap's gates, and what is left is
        // charged as time.
        while (penalty > lap && row.gates_passed > first_lap_gate_count) {
            penalty -= lap;
            row.gates_passed -= lap_gate_count;
        }
    }
    row.last_gate_tick += penalty;
}

void append(std::string& out, const char* format, auto... values) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, format, values...);
    // snprintf returns the length it wanted, which may exceed the buffer, so the count is held to
    // the 255 characters really there.
    if (n > 0) out.append(line, std::size_t(std::min(n, int(sizeof line) - 1)));
}

void append_time(std::string& out, int ms) {
    // 83456 ms comes out as 1:23.456, padded on the left to keep the columns straight.
    append(out, "%3d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
}

std::string results_text() {
    std::string out;
    append(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race_duration_ticks * time_step, race_extra_laps,
           track_dir ? track_dir : "", long(std::time(nullptr)));
    append(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap", "Best Time");
    for (int i = 0; i < running_order_count; ++i) {
        const running_order_row& row = final_running_order[i];
        bike& b = *rider_slots[row.slot];
        if (!has_rider_finished(b)) continue;
        const int best = get_rider_best_lap(b);
        // Taken from the penalised row, whereas the gate lists further down print the rider's own
        // ticks.
        const float total = float((row.last_gate_tick - race_start_tick) * time_step);
        const char* number = get_rider_number_text(b);
        const char* name = get_rider_bike_name(b);
        append(out, "%4s | %12s | %4d | ", number ? number : "", name ? name : "", laps_of_gates(row.gates_passed));
        append_time(out, int(total * 1000));
        append(out, " | %4d | ", best);
        append_time(out, int(get_rider_lap_time(b, best) * 1000));
        out += "\r\n";
    }
    for (int i = 0; i < running_order_count; ++i) {
        bike& b = *rider_slots[final_running_order[i].slot];
        if (!has_rider_finished(b)) continue;
        const int n = get_rider_next_gate(b);
        append(out, "\r\n%d\r\n", n);
        for (int g = 0; g < n; ++g) {
            const int t = get_rider_gate_tick(b, g);
            if (t < 0)
                append(out, "%8d", -1);
            else
                append(out, "%8.3f", (t - race_start_tick) * time_step);
            // The line breaks where the next gate belongs to another lap, giving one line of times
            // per lap.
            out += g + 1 < n && laps_of_gates(g) == laps_of_gates(g + 1) ? " " : "\r\n";
        }
    }
    return out;
}

// Written beside and renamed into place: a crash mid-write keeps the last
// race's results.
void write_results_file() { replace_home_file("@results.txt", results_text()); }

}  // namespace

int compare_running_order(const void* a, const void* b) {
    const auto& x = *static_cast<const running_order_row*>(a);
    const auto& y = *static_cast<const running_order_row*>(b);
    if (x.gates_passed != y.gates_passed) return x.gates_passed > y.gates_passed ? -1 : 1;
    if (x.last_gate_tick != y.last_gate_tick) return x.last_gate_tick < y.last_gate_tick ? -1 : 1;
    // No two rows share a slot, so no two compare equal and the order does not depend on how the
    // sort treats ties.
    return x.slot < y.slot ? -1 : x.slot > y.slot ? 1 : 0;
}

// Averages over the riders with a clean ride of the stretch. Beyond the first lap each rider gives
// one sample, the mean of that stretch over all its laps, so a rider with many laps does not
// outweigh the others.
int get_expected_section_ticks(int from, int to) {
    const int F = first_lap_gate_count, L = lap_gate_count;
    long long sum = 0;
    int samples = 0;
    for (int i = 0; i < running_order_count; ++i) {
        const int slot = running_order[i].slot;
        if (warm_up_local_human(slot)) continue;
        const bike& b = *rider_slots[slot];
        int sample = -1;
        if (from < F) {
            sample = clean_section(b, from, to);
        } else if (L > 0) {
            const int span = to - from, passed = get_rider_next_gate(b);
            long long lap_sum = 0;
            int laps = 0;
            // Moves from back to the first repeating lap and steps on lap by lap. With F = 20, L =
            // 15 and from = 52 it tries 22, 37, 52 and so on.
            for (int c = F + (from - F) % L; c + span < passed; c += L) {
                const int t = clean_section(b, c, c + span);
                if (t < 0) continue;
                lap_sum += t;
                laps += 1;
            }
            if (laps > 0) sample = int(lap_sum / laps);
        }
        if (sample < 0) continue;
        sum += sample;
        samples += 1;
    }
    return samples > 0 ? int(sum / samples) : ticks_of_seconds(60);
}

int get_rider_cutting_penalty(const bike& b, int gates) { return cutting_penalty(b, gates); }

int get_rider_best_lap(const bike& b) {
    const int done = laps_of_gates(get_rider_next_gate(b));
    if (done <= 1) return 0;
    int best = 2;
    for (int k = 3; k <= done; ++k) {
        const float bt = get_rider_lap_time(b, best), kt = get_rider_lap_time(b, k);
        // A time of 0 counts as no time: it gives way to the next lap and never displaces a real
        // one. Equal times keep the earlier lap.
        if (bt == 0)
            best = k;
        else if (kt != 0 && kt < bt)
            best = k;
    }
    return best;
}

void update_race_classification() {
    if (race_finished) return;
    running_order_count = fill_rows(running_order);
    const int leader_laps = running_order_count > 0 ? laps_of_gates(running_order[0].gates_passed) : 0;
    // 1000000 marks half time as not yet noted, so the lap the leader is on gets recorded just
    // once.
    if (half_time_leader_lap == 1000000 && current_tick >= race_start_tick + race_duration_ticks / 2)
        half_time_leader_lap = leader_laps + 1;
    fix_lap_count(leader_laps);
    if (!race_is_over()) return;
    // Built afresh so that running_order keeps the order without penalties. The expected section
    // times come from running_order and the gate ticks, so charging one row does not alter the
    // penalty of the next.
    fill_rows(final_running_order);
    for (int i = 0; i < running_order_count; ++i) apply_penalty(final_running_order[i]);
    // Penalties change both gates and ticks, so the order has to be worked out again before the
    // winner is looked at.
    heap_sort(final_running_order, running_order_count, sizeof(running_order_row), compare_running_order);
    if (running_order_count > 0 && has_rider_finished(*rider_slots[final_running_order[0].slot])) write_results_file();
    race_finished = 1;
    save_series_event_result();
}
