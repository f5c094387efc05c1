// The start-up lists of tracks and demos.
#include "game/track_list.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/globals.h"
#include "core/memory.h"
#include "game/options.h"
#include "kevo/kevo.h"
#include "track/track_directory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>

// Turns the list of data file names into two parallel arrays of track directories and long names,
// and into demo_list. scan_tracks begins by freeing everything, demo_list included, so scan_demos
// has to run after it. select_start_track then searches the finished directory array and stores an
// index into the Track option. The strings and arrays of the track lists belong to this code until
// free_track_list releases them.
std::vector<demo_entry> demo_list;

namespace {

// The length test comes first so that text + n - m cannot point before the start of text.
bool ends_with(const char* text, const char* end) {
    std::size_t n = std::strlen(text), m = std::strlen(end);
    return n >= m && std::strcmp(text + n - m, end) == 0;
}

// Copies n bytes, which may be just the front of text, and ends them with a zero. The caller owns
// the result and releases it with free_memory.
char* copy_text(const char* text, std::size_t n) {
    char* copy = static_cast<char*>(allocate_or_die(n + 1));
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

// The first line of the track's "desc", whole; the directory name when the
// file does not open.
char* read_long_name(const char* dir) {
    std::string name = std::string("@") + dir + "/desc";
    file_handle f(open_file(name.c_str(), "rb"));
    if (!f) return copy_text(dir, std::strlen(dir));
    std::string line;
    // Stops at a line end, at a zero byte and at any result below zero, so an empty first line
    // gives an empty name.
    for (int c; (c = read_file_char(f.get())) > 0 && c != '\r' && c != '\n';) line.push_back(char(c));
    return copy_text(line.c_str(), line.size());
}

}  // namespace

int compare_track_names(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The unsigned cast is needed because tolower is undefined for negative values. The signed
        // cast then sets the order: byte 0xE9 counts as -23 and sorts before the letters a to z.
        signed char x = static_cast<signed char>(std::tolower(static_cast<unsigned char>(*a)));
        signed char y = static_cast<signed char>(std::tolower(static_cast<unsigned char>(*b)));
        // Equal strings leave here with 0 at their shared end. "Ab" against "abc" reaches 0
        // against 99 and gives -99.
        if (x != y || !x) return int(x) - int(y);
    }
}

int scan_tracks() {
    free_track_list();
    std::vector<char*> dirs;
    const char* const* names = list_data_files();
    for (int i = 0; names && names[i]; ++i) {
        const char* n = names[i];
        // The leading slash keeps out names such as "myterrain.hf" and guarantees that strrchr
        // below finds one.
        if (!ends_with(n, "/terrain.hf") && !ends_with(n, "/terrain.hf.gz")) continue;
        dirs.push_back(copy_text(n, std::size_t(std::strrchr(n, '/') - n)));
    }
    if (dirs.empty()) return 0;
    std::vector<char*> long_names;
    for (char* d : dirs) long_names.push_back(read_long_name(d));
    // Sorts indices rather than strings, so one order can be applied to both arrays and they stay
    // in step. Equal long names keep the order of the data list.
    std::vector<int> order(dirs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare_track_names(long_names[a], long_names[b]) < 0; });
    track_list_count = int(dirs.size());
    track_dir_list = static_cast<char**>(allocate_or_die(sizeof(char*) * dirs.size()));
    track_long_names = static_cast<char**>(allocate_or_die(sizeof(char*) * dirs.size()));
    for (std::size_t k = 0; k < order.size(); ++k) {
        track_dir_list[k] = dirs[std::size_t(order[k])];
        track_long_names[k] = long_names[std::size_t(order[k])];
        if (debug_level > 0) kevo_log("%s -> %s\n", track_dir_list[k], track_long_names[k]);
    }
    // The option gets the sorted name array, so its value k means the track in track_dir_list[k].
    // It starts on the first track.
    opt_track = {track_long_names, track_list_count, 0};
    return 1;
}

// Looks for the dot after the last slash, so a dot in a folder name is left alone.
// "demos/run.1.bvdemo" gives "run.1".
std::string demo_display_name(const char* data_name) {
    const char* slash = std::strrchr(data_name, '/');
    const char* base = slash ? slash + 1 : data_name;
    const char* dot = std::strrchr(base, '.');
    return dot ? std::string(base, std::size_t(dot - base)) : std::string(base);
}

void scan_demos() {
    demo_list.clear();
    const char* const* names = list_data_files();
    for (int i = 0; names && names[i]; ++i) {
        const char* n = names[i];
        if (std::strncmp(n, "demos/", 6) != 0 || !ends_with(n, ".bvdemo")) continue;
        demo_list.push_back({n, demo_display_name(n)});
        if (debug_level > 0) kevo_log("%s -> %s\n", n, demo_list.back().display_name.c_str());
    }
}

// Compares with case. A null or unknown dir leaves the option as it was.
void select_start_track(const char* dir) {
    if (!dir) return;
    for (int i = 0; i < track_list_count; ++i)
        if (std::strcmp(track_dir_list[i], dir) == 0) opt_track.value = i;
}

// Resets pointers, count and option along with the memory, so a second call finds nothing to free
// and the option keeps no pointer to released names.
void free_track_list() {
    for (int i = 0; i < track_list_count; ++i) {
        free_memory(track_dir_list[i]);
        free_memory(track_long_names[i]);
    }
    if (track_dir_list) free_memory(track_dir_list);
    if (track_long_names) free_memory(track_long_names);
    track_dir_list = track_long_names = nullptr;
    track_list_count = 0;
    opt_track = {nullptr, 0, 0};
    demo_list.clear();
    demo_list.shrink_to_fit();
}
