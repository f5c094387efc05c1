// Points series: reading the series files and their standings, the totals
// and round ranks, storing an event's result and the line-up of the next
// event.
#include "game/series.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/globals.h"
#include "core/memory.h"
#include "core/messages.h"
#include "game/classification.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "sim/bike.h"
#include "track/object_reader.h"
#include "track/track_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Loads championship files into series_table, keeps their results and derives standings and start
// line-ups from them. scan_points_series parses a series file and then its standings file, which
// holds finishing places alone; update_series_totals works out the round ranks again after a load
// or a new result. entered_series and entered_series_event mark one event as pending, and
// save_series_event_result turns the running order into places, advances completed_events and
// rewrites the file. In the per-rider arrays of an event, index rider_count is the player, so
// loops over them run up to and including rider_count.
std::vector<points_series> series_table;
int selected_series = 0;
int entered_series = -1;
int entered_series_event = -1;

namespace {

constexpr int max_rider_number = 999;  // a number plate holds three digits
const char* const skill_words[] = {"Novice", "Amateur", "Expert"};

// Reports the problem that drops the series and fails.
bool drop(object_reader& in, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns false so that a parser can report and fail in one statement. The text is cut to 95
// characters to fit the buffer. When in.line is still 0 there is no position to report, so the
// message names just the file.
bool drop(object_reader& in, const char* format, ...) {
    char problem[96];
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    if (in.line == 0)
        print_messagef("%s is empty; series skipped", in.file);
    else
        in.reportf("%s; series skipped", problem);
    return false;
}

// A name in double quotes, within its line, or else one word.
bool read_series_name(object_reader& in, char (&out)[object_name_bytes]) {
    // The quoted branch relies on peek_item leaving the cursor on the quote, since the name is
    // taken from cursor + 1.
    if (in.peek_item() != '"') return in.word(out);
    const char* start = in.text + in.cursor + 1;
    const char* end = std::strchr(start, '"');
    // The search ends with the line's text, so a missing closing quote fails here and does not run
    // into the next line. Two quotes with nothing between them give an empty name.
    if (!end) return false;
    const std::size_t n = std::size_t(end - start);
    std::memcpy(out, start, n);
    out[n] = '\0';
    in.move_to(end + 1);
    return true;
}

// Exact, case-sensitive comparison with the first two words. Whatever else is read gives 2, so an
// unknown skill word does not drop the series.
int skill_of_word(const char* word) {
    for (int k = 0; k < 2; ++k)
        if (std::strcmp(word, skill_words[k]) == 0) return k;
    return 2;
}

int track_index_of(const char* dir) {
    for (int i = 0; i < track_list_count; ++i)
        if (std::strcmp(track_dir_list[i], dir) == 0) return i;
    return -1;
}

bool read_points_table(object_reader& in, int (&table)[series_table_size]) {
    // Places 40 to 159 keep 0 points, so a finishing place can index the table without a check
    // against the file's 40 entries.
    std::fill(std::begin(table), std::end(table), 0);
    for (int k = 0; k < series_file_points; ++k)
        if (!in.integer(table[k])) return false;
    return true;
}

bool read_event(object_reader& in, int index, series_event& e) {
    char name[object_name_bytes], track[object_name_bytes];
    if (!read_series_name(in, name)) return drop(in, "expected the name of event %d", index + 1);
    if (!read_series_name(in, track)) return drop(in, "expected the track of event %d", index + 1);
    e.name = intern_string(name);
    e.track = track_index_of(track);
    if (debug_level) kevo_log("  event %s (%s)\n", track, name);
    // A missing track drops the whole series. Standings lines belong to events by position, so
    // leaving out one event would shift later results onto the wrong ones.
    if (e.track < 0) return drop(in, "track '%.40s' is not installed", track);
    if (!in.integer(e.minutes) || !in.integer(e.laps))
        return drop(in, "expected the minutes and laps of event %d", index + 1);
    // Longer races would overflow the race clock; no lap count is negative.
    if (e.minutes < 0 || e.minutes > 1440 || e.laps < 0 || e.laps > 1000)
        return drop(in, "event %d: %d minutes and %d laps are out of range", index + 1, e.minutes, e.laps);
    if (!read_points_table(in, e.moto_points)) return drop(in, "expected 40 moto points of event %d", index + 1);
    if (!read_points_table(in, e.round_points)) return drop(in, "expected 40 round points of event %d", index + 1);
    if (debug_level) kevo_log("  event %s (%s)\n", track, name);
    return true;
}

bool read_series(object_reader& in, const char* file_name, points_series& s) {
    char text[object_name_bytes];
    if (!read_series_name(in, text)) return drop(in, "expected the series name");
    s.name = intern_string(text);
    if (debug_level) kevo_log("series %s (%s)\n", file_name, text);
    int riders = 0;
    if (!in.integer(riders) || riders < 0) return drop(in, "expected the number of riders");
    // Checked before the numbers are read, because rider_numbers has room for max_series_riders
    // entries.
    if (riders > max_series_riders) return drop(in, "%d riders are more than %d", riders, max_series_riders);
    s.rider_count = riders;
    if (!in.word(text)) return drop(in, "expected the robot skill");
    s.skill = skill_of_word(text);
    for (int j = 0; j < riders; ++j) {
        int& number = s.rider_numbers[j];
        if (!in.integer(number)) return drop(in, "expected %d rider numbers", riders);
        if (number < 0 || number > max_rider_number) return drop(in, "rider number %d is not 0 to 999", number);
        // series_rider_of stops at the first rider with a matching number, so the second of two
        // equal numbers could never be given a place.
        for (int k = 0; k < j; ++k)
            if (s.rider_numbers[k] == number) return drop(in, "rider number %d twice", number);
    }
    int events = 0;
    if (!in.integer(events) || events < 1) return drop(in, "expected the number of events");
    // Events are added one at a time, so a count that is far too large fails at the first missing
    // event and reserves no room for the rest. A new event starts zeroed, including the places and
    // ranks that the series file does not give.
    for (int e = 0; e < events; ++e) {
        s.events.emplace_back();
        if (!read_event(in, e, s.events.back())) return false;
    }
    return true;
}

// The numbers of one standings line: exactly `count` places 1..count.
bool parse_standings_line(const char* line, int count, int* positions) {
    const char* p = line;
    for (int j = 0; j < count; ++j) {
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < 1 || v > count) return false;
        // The file counts places from 1, memory from 0: with count 3, "3 1 2" gives {2, 0, 1}. The
        // range check above is what lets these values index the points tables.
        positions[j] = int(v) - 1;
        p = end;
    }
    return true;
}

// The inverse of parse_standings_line: places {2, 0, 1} become "3 1 2 " with the player last. The
// newline is required, as read_series_standings takes it as the sign of a whole line.
std::string standings_text(const points_series& s) {
    std::string out;
    for (int e = 0; e < s.completed_events; ++e) {
        for (int j = 0; j <= s.rider_count; ++j) out += std::to_string(s.events[std::size_t(e)].positions[j] + 1) + " ";
        out += "\n";
    }
    return out;
}

// The rider j of the series whose number a bike shows; -1 when none.
int series_rider_of(const points_series& s, const bike& b) {
    const char* text = get_rider_number_text(b);
    if (!text) return -1;
    char number[16];
    for (int j = 0; j < s.rider_count; ++j) {
        std::snprintf(number, sizeof number, "%d", s.rider_numbers[j]);
        // Compared as text, so a plate showing "07" does not match rider 7.
        if (std::strcmp(number, text) == 0) return j;
    }
    return -1;
}

}  // namespace

bool closes_round(const series_event& event) { return event.round_points[0] != 0; }

bool load_points_series(const char* file_name, points_series& out) {
    // The result is reset first and filled while parsing, so after a false return it may hold part
    // of a series and must not be used.
    out = points_series{};
    const std::string name = std::string("@") + file_name;
    file_handle stream(open_file(name.c_str(), "rb"));
    if (!stream) {
        print_messagef("Can't open '%.950s'", name.c_str());
        return false;
    }
    object_reader in(stream.get(), file_name);
    if (!read_series(in, file_name, out)) return false;
    // Interned because the series keeps a bare pointer, which has to outlive the local string.
    out.standings_path = intern_string((name + "_standings").c_str());
    return true;
}

void read_series_standings(points_series& s) {
    s.completed_events = 0;
    // A standings file that cannot be opened is no error: the series then starts with no completed
    // events.
    file_handle stream(open_file(s.standings_path, "rb"));
    if (stream) {
        char line[4096];
        // Lines beyond the number of events are left unread, which keeps the event index in range.
        while (s.completed_events < int(s.events.size()) && read_file_line(stream.get(), line)) {
            // A line counts once it is whole: cut short, it counts no more.
            const std::size_t n = std::strlen(line);
            series_event& e = s.events[std::size_t(s.completed_events)];
            // Reading stops at the first bad line because a line's position tells its event. Some
            // places may already be overwritten, but completed_events has not moved, so they are
            // not counted.
            if (n == 0 || line[n - 1] != '\n' || !parse_standings_line(line, s.rider_count + 1, e.positions)) {
                print_messagef("%.900s: event %d is incomplete; %d events count", s.standings_path + 1,
                               s.completed_events + 1, s.completed_events);
                break;
            }
            s.completed_events += 1;
        }
    }
    update_series_totals(s);
}

// Starts again from the first event, so it must run after a change to positions or
// completed_events, and repeating it gives the same ranks.
void update_series_totals(points_series& s) {
    const int n = s.rider_count;
    int total[series_table_size] = {};
    for (int k = 0; k < s.completed_events; ++k) {
        series_event& e = s.events[std::size_t(k)];
        for (int j = 0; j <= n; ++j) total[j] += e.moto_points[e.positions[j]];
        // The points of an event that closes no round stay in total until a later event closes it.
        if (!closes_round(e)) continue;
        bool ranked[series_table_size] = {};
        for (int r = 0; r <= n; ++r) {
            int m = -1;
            for (int j = 0; j <= n; ++j) {
                if (ranked[j]) continue;
                // Picks the best rider not yet ranked: more points, then the better place in the
                // closing event, then the lower index, since a full tie does not replace m. If the
                // first two places give 25 and 22, riders finishing 1st and 2nd, and 2nd and 1st,
                // both have 47; the winner of the second event ranks first.
                if (m < 0 || total[j] > total[m] || (total[j] == total[m] && e.positions[j] < e.positions[m])) m = j;
            }
            e.round_ranks[m] = r;
            ranked[m] = true;
        }
        // The next round compares only its own events.
        std::fill(std::begin(total), std::end(total), 0);
    }
}

int write_series_standings(const points_series& s) {
    // The text covers all completed events, so a later write that succeeds also stores a result
    // whose own write failed.
    if (replace_home_file(s.standings_path, standings_text(s))) return 1;
    print_messagef("Can't write '%.900s'", s.standings_path);
    return 0;
}

void scan_points_series() {
    series_table.clear();
    const char* const* names = list_data_files();
    for (int i = 0; names && names[i]; ++i) {
        if (!std::string_view(names[i]).ends_with(".series")) continue;
        points_series s;
        // A series that fails has printed its message, and the scan goes on with the next file.
        if (!load_points_series(names[i], s)) continue;
        read_series_standings(s);
        series_table.push_back(std::move(s));
    }
    // These are positions in the table just rebuilt, so old values could point at another series;
    // a pending event is forgotten.
    selected_series = 0;
    entered_series = entered_series_event = -1;
}

void save_series_event_result() {
    if (entered_series < 0) return;
    const int index = entered_series;
    const int expected = entered_series_event;
    // Cleared before the checks, so a second call returns at the top and cannot record the same
    // event twice.
    entered_series = entered_series_event = -1;
    if (index >= int(series_table.size())) return;
    points_series& s = series_table[std::size_t(index)];
    // If completed_events has moved since the event was entered, the result would be stored under
    // the wrong event, so it is discarded.
    if (s.completed_events != expected || s.completed_events >= int(s.events.size())) return;
    series_event& e = s.events[std::size_t(s.completed_events)];
    const int n = s.rider_count;
    bool placed[series_table_size] = {};
    // Riders who get no place below keep n, the last place, and several may share it. It is
    // written as n + 1, the highest number parse_standings_line accepts.
    std::fill(e.positions, e.positions + n + 1, n);
    const running_order_row* rows = race_finished ? final_running_order : running_order;
    // Counts placed riders alone, so others in the race leave no gap. With series numbers 11, 22,
    // 33 and a running order of unfinished player, 11, a stranger, 22, the places become 0, 1 and
    // 3, and 3 for the player.
    int p = 0;
    for (int i = 0; i < running_order_count; ++i) {
        bike* b = rider_slots[rows[i].slot];
        if (!b) continue;
        int j = -1;
        // The player is known by its slot, never by its number, which a
        // series rider may share.
        if (rider_slot_modes[rows[i].slot] == mode_local_human) {
            // In a race broken off early the player is placed only if he has finished without a
            // cutting penalty; otherwise j stays -1 and he keeps last place. Computer riders are
            // placed by the running order either way.
            if (race_finished || (has_rider_finished(*b) && get_rider_cutting_penalty(*b, rows[i].gates_passed) == 0))
                j = n;
        } else {
            j = series_rider_of(s, *b);
        }
        if (j < 0 || placed[j]) continue;
        placed[j] = true;
        e.positions[j] = p++;
    }
    // Has to precede update_series_totals and the write, as both stop at completed_events.
    s.completed_events += 1;
    update_series_totals(s);
    write_series_standings(s);
}

void free_points_series() {
    series_table.clear();
    // clear keeps the vector's capacity; this asks for the memory to be given back.
    series_table.shrink_to_fit();
    selected_series = 0;
    entered_series = entered_series_event = -1;
}

int compare_series_standings(const void* a, const void* b) {
    const auto& x = *static_cast<const series_standings_row*>(a);
    const auto& y = *static_cast<const series_standings_row*>(b);
    if (x.points != y.points) return x.points > y.points ? -1 : 1;
    if (x.tie != y.tie) return x.tie < y.tie ? -1 : 1;
    // The rider index makes the order total, which matters because heap sort does not keep equal
    // rows in their order. The player has the highest index and so loses a complete tie.
    return x.rider < y.rider ? -1 : x.rider > y.rider ? 1 : 0;
}

std::vector<series_standings_row> series_round_standings(const points_series& s, int rounds) {
    std::vector<series_standings_row> rows(std::size_t(s.rider_count + 1));
    // tie starts as the rider index, so with no round done the rows come out in roster order with
    // the player last.
    for (int j = 0; j <= s.rider_count; ++j) rows[std::size_t(j)] = {j, 0, j};
    int round = 0;
    for (int k = 0; k < int(s.events.size()) && round < rounds; ++k) {
        const series_event& e = s.events[std::size_t(k)];
        if (!closes_round(e)) continue;
        // Counted even when the round is not done yet, so the loop still ends at the requested
        // round. Asking for 2 rounds with 1 done gives the table after the first.
        round += 1;
        if (k >= s.completed_events) continue;
        for (series_standings_row& row : rows) {
            const int place = e.round_ranks[row.rider];
            row.points += e.round_points[place];
            // Overwritten by each completed round, so the latest one breaks ties on points.
            row.tie = place;
        }
    }
    heap_sort(rows.data(), int(rows.size()), sizeof(series_standings_row), compare_series_standings);
    return rows;
}

int fill_series_lineup(const points_series& s, int* lineup) {
    // Returns before lineup is touched. Otherwise the caller's array must hold rider_slot_count
    // entries, as the fill below writes them all.
    if (s.completed_events >= int(s.events.size())) return 0;
    std::fill(lineup, lineup + rider_slot_count, int(lineup_empty));
    const int n = s.rider_count;
    if (s.completed_events == 0) {
        for (int i = 0; i < n; ++i) lineup[i] = lineup_series_robot + s.rider_numbers[i];
        lineup[n] = lineup_human;
        return 1;
    }
    static constexpr int small_field[15] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
    // Starts at 10 and works outward on alternating sides to 19 and 0, then continues from 20. The
    // entries must be distinct, or one rider would overwrite another.
    static constexpr int large_field[40] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,
                                            17, 2,  18, 1,  19, 0,  20, 21, 22, 23, 24, 25, 26, 27,
                                            28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    // The field needs n + 1 entries with the player: small_field has 15, enough for n = 14, and
    // large_field 40, enough for max_series_riders = 39. Raising that limit needs a longer table.
    const int* order = n <= 14 ? small_field : large_field;
    const series_event& previous = s.events[std::size_t(s.completed_events - 1)];
    int next = 0;
    // The worst finishers of the previous event take the first gates.
    for (int p = n; p >= 0; --p)
        for (int j = 0; j <= n; ++j) {
            // Riders sharing a place go in index order, the player last among them. With n = 2 and
            // places {0, 2, 1}, rider 1 gets entry 6, the player 8 and rider 0 entry 10.
            if (std::min(previous.positions[j], n) != p) continue;
            lineup[order[next++]] = j < n ? lineup_series_robot + s.rider_numbers[j] : int(lineup_human);
        }
    return 1;
}

const char* series_event_name(int s, int e) {
    // Both indexes are checked before use, so a caller may pass -1 for no series or no event and
    // gets null.
    if (s < 0 || s >= int(series_table.size())) return nullptr;
    const points_series& series = series_table[std::size_t(s)];
    if (e < 0 || e >= int(series.events.size())) return nullptr;
    return series.events[std::size_t(e)].name;
}
