// The "ct03" learned-lines files: reading into a staging table so that a bad
// file changes nothing, writing beside and renaming, and the thinning of
// crowded first-lap switch points by their crossings.
#include "game/learned_lines.h"

#include "core/data_files.h"
#include "core/globals.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "game/best_lines.h"
#include "game/command_line.h"
#include "game/gate_crossing.h"
#include "kevo/kevo.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Set by load_learned_lines and read by save_learned_lines to choose the file to write; outside 0
// to 2 no file is written.
int line_file_index = -1;

namespace {

constexpr int slots_per_point = racing_line_slots_per_switch_point;
constexpr int stat_total_cap = 100000000;
constexpr int stat_count_cap = 65535;
// The largest time that can still be multiplied by 5 without overflowing an int.
constexpr int max_line_ticks = INT_MAX / 5;

// The table holds the first-lap switch points first and the lap switch points after them, each
// with slots_per_point consecutive slots.
int table_index_count() { return first_lap_switch_point_count + lap_switch_point_count; }

// The points are freed before the clearing, while the slot still holds their pointer.
void free_slot(racing_line_slot& slot) {
    free_memory(slot.points);
    clear_racing_line_slot(slot);
}

// Runs and failures stay countable and the totals summable for a long time:
// halving keeps the averages.
void bound_statistics(racing_line_slot& s) {
    // Fifteen halvings bring any int count down to 65535, so 17 rounds are enough for the counts.
    // The limit also ends the loop when a total stays too large because runs can no longer be
    // halved.
    for (int i = 0; i < 17 && (s.total_pair_ticks > stat_total_cap || s.runs > stat_count_cap || s.failures > stat_count_cap);
         ++i) {
        const int h = s.runs / 2;
        // With 0 or 1 runs there is no half to keep, and skipping the step also avoids dividing by
        // zero.
        if (h != 0) {
            // Dividing before multiplying cannot overflow, and both totals must be scaled before
            // runs changes. Example: 70000 runs with a total of 70000000 average 1000; h is 35000
            // and the total becomes 35000000, still 1000 each.
            s.total_segment_ticks = s.total_segment_ticks / s.runs * h;
            s.total_pair_ticks = s.total_pair_ticks / s.runs * h;
            s.runs = h;
        }
        s.failures /= 2;
    }
    // Catches what halving cannot reduce, such as a single run with a total above the cap.
    s.total_segment_ticks = std::min(s.total_segment_ticks, stat_total_cap);
    s.total_pair_ticks = std::min(s.total_pair_ticks, stat_total_cap);
    s.runs = std::min(s.runs, stat_count_cap);
    s.failures = std::min(s.failures, stat_count_cap);
}

bool finite_point(const racing_line_point& p) {
    return std::isfinite(p.position[0]) && std::isfinite(p.position[1]) && std::isfinite(p.position[2]) &&
           std::isfinite(p.speed) && std::isfinite(p.lean);
}

// A file read whole into slots of its own before the track's table takes
// them; whatever goes wrong, the table is never half replaced.
struct staged_lines {
    // The points of these slots belong to this object until a slot's pointer is set to null; the
    // destructor frees the rest, which covers every early return after a fault.
    std::vector<racing_line_slot> slots;
    explicit staged_lines(int indices) : slots(std::size_t(indices) * slots_per_point) {
        for (racing_line_slot& s : slots) clear_racing_line_slot(s);
    }
    ~staged_lines() {
        for (racing_line_slot& s : slots) free_memory(s.points);
    }
    // A copy would hold the same point pointers and free them a second time.
    staged_lines(const staged_lines&) = delete;
    staged_lines& operator=(const staged_lines&) = delete;
};

// Reads the blocks after the header; null when every block read, else what
// is wrong with the file.
const char* read_blocks(file_stream* stream, staged_lines& staged, int indices) {
    for (int p = 0; p < indices; ++p) {
        int M = 0;
        if (scan_file(stream, " %d ", &M) != 1) return "it ends early";
        if (M < 0) return "a negative line count";
        if (debug_level != 0) kevo_log("%d: %d\n", p, M);
        for (int j = 0; j < M; ++j) {
            const char* fault = nullptr;
            // Lines beyond the slots of a switch point are read with a null slot: they are checked
            // and dropped, but the stream stays in step for the next block.
            racing_line_slot* slot = j < slots_per_point ? &staged.slots[std::size_t(p) * slots_per_point + j] : nullptr;
            if (!read_racing_line(stream, slot, &fault)) return fault;
        }
    }
    return nullptr;
}

// Two segments cross when each one's line separates the other's end points; one test alone would
// accept segments that merely point towards each other.
bool segments_cross(const racing_line_point& a, const racing_line_point& b, const racing_line_point& p,
                    const racing_line_point& q) {
    return are_points_on_opposite_sides(a, b, p, q) && are_points_on_opposite_sides(p, q, a, b);
}

struct box_xz {
    float x0, z0, x1, z1;
};

// Needs at least one point, since the box starts from points[0]. Height, position[1], plays no
// part.
box_xz line_box(const racing_line_slot& s) {
    box_xz box{s.points[0].position[0], s.points[0].position[2], s.points[0].position[0], s.points[0].position[2]};
    for (int i = 1; i < s.point_count; ++i) {
        box.x0 = std::min(box.x0, s.points[i].position[0]);
        box.x1 = std::max(box.x1, s.points[i].position[0]);
        box.z0 = std::min(box.z0, s.points[i].position[2]);
        box.z1 = std::max(box.z1, s.points[i].position[2]);
    }
    return box;
}

bool lines_cross(const racing_line_slot& m, const racing_line_slot& k, const box_xz& bm, const box_xz& bk) {
    // Lines whose boxes stay apart cannot cross: most pairs end here.
    if (bm.x1 < bk.x0 || bk.x1 < bm.x0 || bm.z1 < bk.z0 || bk.z1 < bm.z0) return false;
    // Compares each segment of one line with each of the other, so the cost grows with the product
    // of the point counts; a line of one point has no segment.
    for (int i = 0; i + 1 < m.point_count; ++i)
        for (int j = 0; j + 1 < k.point_count; ++j)
            if (segments_cross(m.points[i], m.points[i + 1], k.points[j], k.points[j + 1])) return true;
    return false;
}

// Of two equally crossed slots, the one to drop: tested lines before
// untested ones, then the slower.
bool drop_before(const racing_line_slot& a, const racing_line_slot& b) {
    if ((a.runs > 0) != (b.runs > 0)) return a.runs > 0;
    if (a.runs > 0) return a.total_pair_ticks / a.runs < b.total_pair_ticks / b.runs;
    return a.pair_ticks < b.pair_ticks;
}

// Makes room at a nearly full switch point by dropping up to two lines: one of the most crossed,
// then the one pick_line_slot_to_evict names.
void thin_switch_point(racing_line_slot* slots) {
    int occupied = 0;
    for (int j = 0; j < slots_per_point; ++j) occupied += slots[j].point_count > 0;
    // Two or more free slots are room enough. With 45 slots, 43 lines are left alone and 44 are
    // thinned.
    if (occupied < slots_per_point - 1) return;
    int crossings[slots_per_point] = {};
    box_xz boxes[slots_per_point];
    // Boxes of slots with fewer than two points stay uninitialised; the pair loop below skips the
    // same slots before reading them.
    for (int j = 0; j < slots_per_point; ++j)
        if (slots[j].point_count >= 2) boxes[j] = line_box(slots[j]);
    for (int m = 0; m < slots_per_point; ++m)
        for (int k = m + 1; k < slots_per_point; ++k) {
            if (slots[m].point_count < 2 || slots[k].point_count < 2) continue;
            if (!lines_cross(slots[m], slots[k], boxes[m], boxes[k])) continue;
            // Counts the lines a line crosses, not the crossing points: lines_cross stops at the
            // first hit.
            crossings[m] += 1;
            crossings[k] += 1;
        }
    int pick = -1;
    for (int j = 0; j < slots_per_point; ++j) {
        // A line without crossings cannot be picked here, so pick stays -1 when no lines cross.
        if (crossings[j] < 1) continue;
        if (pick < 0 || crossings[j] > crossings[pick] ||
            (crossings[j] == crossings[pick] && drop_before(slots[j], slots[pick])))
            pick = j;
    }
    if (pick >= 0) free_slot(slots[pick]);
    // Asked after the crossed line is freed, so the choice is made among the slots as they now
    // stand.
    const int evict = pick_line_slot_to_evict(std::span<const racing_line_slot, slots_per_point>(slots, slots_per_point));
    if (evict >= 0) free_slot(slots[evict]);
}

}  // namespace

// Writes the header, then for each switch point its line count and lines, each line as nine
// numbers followed by its points. The first failed print stops every loop and gives 0, which the
// caller passes on as a failed write.
int write_line_table(file_stream* out) {
    const int indices = table_index_count();
    bool good = print_to_file(out, "ct03 %d\n", indices) >= 0;
    for (int p = 0; p < indices && good; ++p) {
        const racing_line_slot* slots = racing_line_slots + p * slots_per_point;
        // The count has to use the same test as the loop below, or the reader would lose its place
        // in the file.
        const int M = int(std::count_if(slots, slots + slots_per_point, [](const racing_line_slot& s) { return s.point_count > 0; }));
        good = print_to_file(out, "%d\n", M) >= 0;
        for (int j = 0; j < slots_per_point && good; ++j) {
            const racing_line_slot& s = slots[j];
            if (s.point_count <= 0) continue;
            good = print_to_file(out, "%d %d %d %d %d %d %d %d %d\n", s.point_count, s.segment_ticks, s.pair_ticks, s.runs,
                                 s.best_segment_ticks, s.best_pair_ticks, s.total_segment_ticks, s.total_pair_ticks,
                                 s.failures) >= 0;
            for (int i = 0; i < s.point_count && good; ++i) {
                const racing_line_point& q = s.points[i];
                good = print_to_file(out, "[%f %f %f] %f %f\n", double(q.position[0]), double(q.position[1]),
                                     double(q.position[2]), double(q.speed), double(q.lean)) >= 0;
            }
        }
    }
    return good ? 1 : 0;
}

bool are_points_on_opposite_sides(const racing_line_point& a, const racing_line_point& b, const racing_line_point& p,
                                  const racing_line_point& q) {
    // The sign of a cross product in the x-z plane tells the side. With a at (0, 0) and b at (10,
    // 0), the point (5, 3) gives 30 and (5, -3) gives -30, so they lie on opposite sides. A point
    // exactly on the line gives 0 and counts with the positive side.
    auto side = [&](const racing_line_point& x) {
        return (x.position[0] - a.position[0]) * (a.position[2] - b.position[2]) +
                   (x.position[2] - a.position[2]) * (b.position[0] - a.position[0]) <
               0;
    };
    return side(p) != side(q);
}

// Everything is read and checked in locals first, so on a return of 0 the slot is untouched and
// fault says why. A return of 1 with a null slot means the line was valid and has been skipped.
int read_racing_line(file_stream* stream, racing_line_slot* slot, const char** fault) {
    racing_line_slot s;
    clear_racing_line_slot(s);
    if (scan_file(stream, " %d %d %d %d %d %d %d %d %d ", &s.point_count, &s.segment_ticks, &s.pair_ticks, &s.runs,
                  &s.best_segment_ticks, &s.best_pair_ticks, &s.total_segment_ticks, &s.total_pair_ticks,
                  &s.failures) != 9) {
        *fault = "a line's record is cut short";
        return 0;
    }
    // Checked before the count sizes the vector below, where a negative value would turn into a
    // huge one.
    if (s.point_count < 0 || s.point_count > max_line_samples) {
        *fault = "a line has a negative or too large point count";
        return 0;
    }
    if (s.runs < 0 || s.failures < 0 || s.total_segment_ticks < 0 || s.total_pair_ticks < 0) {
        *fault = "a line has negative statistics";
        return 0;
    }
    // The estimate of an untried line is 5/4 of its pair time, in an int; a
    // negative time would look fastest and never be evicted.
    if (s.segment_ticks < 0 || s.pair_ticks < 0 || s.segment_ticks > max_line_ticks || s.pair_ticks > max_line_ticks) {
        *fault = "a line has a negative or too large time";
        return 0;
    }
    std::vector<racing_line_point> points(std::size_t(s.point_count));
    for (racing_line_point& q : points) {
        if (scan_file(stream, " [ %f %f %f ] %f %f ", &q.position[0], &q.position[1], &q.position[2], &q.speed, &q.lean) !=
            5) {
            *fault = "a line's points are cut short";
            return 0;
        }
        // scanf's %f accepts "nan" and "inf", so a successful scan does not prove the value
        // usable.
        if (!finite_point(q)) {
            *fault = "a line has a value that is not a finite number";
            return 0;
        }
    }
    if (!slot) return 1;
    free_memory(slot->points);
    clear_racing_line_slot(*slot);
    if (s.point_count == 0) return 1;  // nothing to follow: the slot stays empty
    // Statistics from a file may be any non-negative ints, so they are brought under the caps
    // before the slot takes them.
    bound_statistics(s);
    s.points = static_cast<racing_line_point*>(allocate_or_die(sizeof(racing_line_point) * points.size()));
    std::copy(points.begin(), points.end(), s.points);
    *slot = s;
    return 1;
}

void write_racing_lines(const char* file_name) {
    if (learn_lines == 0 || !track_dir || !racing_line_slots) return;
    // Copied into a string because the name is needed after this statement, when the returned
    // temporary is gone.
    const std::string name = track_file_path(file_name).get();
    // A file that cannot be opened is skipped without a word.
    if (write_home_file_whole(name.c_str(), ".part", [](file_stream* file) { return write_line_table(file) != 0; }) == 0)
        print_messagef("Can't write '%s'\n", name.c_str());
}

void read_learned_lines_file(const char* name) {
    file_handle stream(open_file(name, "rb"));
    if (!stream || !racing_line_slots) return;
    const int indices = table_index_count();
    int N = 0;
    // A file for another set of switch points is no fault: the track's gates
    // changed, and the next save replaces it.
    if (scan_file(stream.get(), "ct03 %d ", &N) != 1) {
        print_messagef("Learned lines '%s' refused: %s\n", name, "it has no \"ct03\" header");
        return;
    }
    if (N != indices) return;
    staged_lines staged(indices);
    if (const char* fault = read_blocks(stream.get(), staged, indices)) {
        print_messagef("Learned lines '%s' refused: %s\n", name, fault);
        return;
    }
    // Reached once the whole file has been read and checked. The old lines go even where the file
    // has none, so the table ends up holding just what the file holds.
    for (int i = 0; i < indices * slots_per_point; ++i) {
        racing_line_slot& to = racing_line_slots[i];
        racing_line_slot& from = staged.slots[std::size_t(i)];
        free_slot(to);
        if (from.point_count == 0) continue;
        to = from;
        // Line ids are not stored in the file, so each loaded line gets a fresh one.
        to.line_id = ++racing_line_id_counter;
        // The table's slot now owns the points; without this the staging destructor would free
        // them under it.
        from.points = nullptr;
    }
}

// Also empties the table, whether or not a file was written, so the lines must be loaded again
// before further use.
void save_learned_lines() {
    if (!track_dir || !racing_line_slots) return;
    if (line_file_index >= 0 && line_file_index < 3) write_racing_lines(line_file_names[line_file_index]);
    const int slots = table_index_count() * slots_per_point;
    for (int i = 0; i < slots; ++i) free_slot(racing_line_slots[i]);
}

void thin_crossing_lines() {
    if (!racing_line_slots) return;
    // Starting at the table's first slot is right because the first-lap switch points come first;
    // lap switch points are not thinned.
    for (int l = 0; l < first_lap_switch_point_count; ++l) thin_switch_point(racing_line_slots + l * slots_per_point);
}

void load_learned_lines(int skill) {
    // Set before the early return, so a later save uses this skill even if nothing was loaded now.
    line_file_index = skill;
    if (!track_dir || !racing_line_slots) return;
    if (skill >= 0 && skill < 3) read_learned_lines_file(track_file_path(line_file_names[skill]).get());
    thin_crossing_lines();
    // Comes last so that it works on the table after the file is in and the crossing lines are
    // gone.
    compute_best_lines();
}

void reset_line_picks() {
    if (!racing_line_slots) return;
    const int slots = table_index_count() * slots_per_point;
    // Empty slots are reset too; the value lies far before tick 0, where current_tick starts.
    for (int i = 0; i < slots; ++i) racing_line_slots[i].last_picked_tick = -1000000;
}
