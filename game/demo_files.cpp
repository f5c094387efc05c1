// The demo file format: the header with its rider blocks, read with every
// count and name checked, the chunk heads of the length chain, and the
// names a demo may give its riders.
#include "game/demos.h"

#include "core/data_files.h"
#include "core/memory.h"
#include "sim/bike_info.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

demo_rider_entry demo_rider_info[max_demo_riders];
int demo_slot_map[max_demo_riders];
int recorded_rider_count = 0;
const char* playback_demo_path = nullptr;
int demo_backups = 0;
char demo_save_name[1024] = "";

namespace {

// Race clock values a header may set: wide enough for any race, narrow
// enough that no sum of them overflows.
constexpr int max_header_ticks = 1 << 24;
constexpr int max_header_laps = 10000;

bool ends_with(const char* text, const char* end) {
    const std::size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

// Up to count decimal numbers after the prefix, as sscanf's "%d" reads them
// but without its overflow; returns how many were read.
int scan_numbers(const char* text, const char* prefix, long* out, int count) {
    const std::size_t p = std::strlen(prefix);
    if (std::strncmp(text, prefix, p) != 0) return 0;
    const char* at = text + p;
    int n = 0;
    for (; n < count; ++n) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(at, &end, 10);
        if (end == at) break;
        out[n] = errno == ERANGE ? (v < 0 ? LONG_MIN : LONG_MAX) : v;
        at = end;
    }
    return n;
}

int held(long v, int low, int high) { return int(std::clamp<long>(v, low, high)); }

// One line that must end with a newline, which is removed; false at the
// end of the file or for a line too long for the buffer.
bool read_whole_line(file_stream* f, char (&line)[1024]) {
    if (!read_file_line(f, line)) return false;
    const std::size_t n = std::strlen(line);
    if (n == 0 || line[n - 1] != '\n') return false;
    line[n - 1] = 0;
    if (n >= 2 && line[n - 2] == '\r') line[n - 2] = 0;
    return true;
}

const char* interned_or_null(const char* text) { return text && text[0] ? intern_string(text) : nullptr; }

const char* checked_bike(const char* text) { return is_known_bike_name(text) ? intern_string(text) : nullptr; }

const char* checked_skin(const char* text) { return is_listed_skin_name(text) ? intern_string(text) : nullptr; }

// "bike|riding gear|bike graphics|wheel graphics|helmet"; fields after a
// missing '|' stay absent.
void split_rider_line(char* line, demo_rider_entry& r) {
    char* fields[5] = {};
    fields[0] = line;
    for (int k = 1; k < 5 && fields[k - 1]; ++k) {
        char* bar = std::strchr(fields[k - 1], '|');
        if (!bar) break;
        *bar = 0;
        fields[k] = bar + 1;
    }
    if (fields[4]) {
        char* extra = std::strchr(fields[4], '|');
        if (extra) *extra = 0;
    }
    r.bike = checked_bike(fields[0]);
    r.riding_gear = checked_skin(fields[1]);
    r.bike_graphics = checked_skin(fields[2]);
    r.wheel_graphics = checked_skin(fields[3]);
    r.helmet = checked_skin(fields[4]);
}

}  // namespace

int get_demo_state_size(int version) {
    if (version == 4) return 26;
    if (version == 5) return 39;
    return 0;
}

bool is_known_bike_name(const char* name) { return name && name[0] && find_bike_info(name) != nullptr; }

bool is_listed_skin_name(const char* name) {
    if (!name || name[0] != '@') return false;
    const char* relative = name + 1;
    if (!is_safe_data_name(relative) || !ends_with(relative, ".png") || ends_with(relative, "_norm.png") ||
        ends_with(relative, "_spec.png"))
        return false;
    build_file_index();
    return find_index_entry(relative) >= 0;
}

int read_demo_header(file_stream* f, demo_header& h, const char*& problem) {
    h = demo_header{};
    char line[1024];
    problem = "it is not a demo";
    if (!read_file_line(f, line)) return 0;
    long numbers[5] = {0, 0, 0, 0, 14 * 128};
    const int got = scan_numbers(line, "BV", numbers, 5);
    if (got < 3 || numbers[0] < 4 || numbers[0] > 6) return 0;
    h.version = int(numbers[0]);
    problem = "its rider count is out of range";
    if (numbers[1] < 0 || numbers[1] > max_demo_riders) return 0;
    h.rider_count = int(numbers[1]);
    h.duration_ticks = held(numbers[2], 0, max_header_ticks);
    h.extra_laps = held(got >= 4 ? numbers[3] : 0, 0, max_header_laps);
    h.start_tick = held(numbers[4], 0, max_header_ticks);
    problem = "its header is cut short";
    if (!read_whole_line(f, line)) return 0;
    std::memcpy(h.track, line, sizeof line);
    for (int i = 0; i < h.rider_count; ++i) {
        demo_rider_entry& r = h.riders[i];
        if (!read_whole_line(f, line)) return 0;
        split_rider_line(line, r);
        if (!read_whole_line(f, line)) return 0;
        const std::size_t digits = std::min<std::size_t>(std::strlen(line), 3);
        std::memcpy(r.number, line, digits);
        r.number[digits] = 0;
        if (h.version != 6) continue;
        if (!read_whole_line(f, line)) return 0;
        r.name = interned_or_null(line);
        do {
            if (!read_whole_line(f, line)) return 0;
        } while (line[0]);
    }
    h.length = f->position;
    problem = nullptr;
    return 1;
}

void encode_demo_chunk_head(unsigned char (&out)[demo_chunk_head_bytes], const demo_chunk_head& head,
                            unsigned int previous) {
    const unsigned int key = head.length ^ previous, tick = static_cast<unsigned int>(head.tick);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(key >> (8 * i));
        out[4 + i] = static_cast<unsigned char>(tick >> (8 * i));
    }
    out[8] = static_cast<unsigned char>(head.type);
}

demo_chunk_head decode_demo_chunk_head(const unsigned char (&in)[demo_chunk_head_bytes], unsigned int previous) {
    unsigned int key = 0, tick = 0;
    for (int i = 3; i >= 0; --i) {
        key = (key << 8) | in[i];
        tick = (tick << 8) | in[4 + i];
    }
    return {key ^ previous, static_cast<int>(tick), in[8]};
}
