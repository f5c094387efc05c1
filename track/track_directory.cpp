// Loading and freeing the current track directory, and its hash.
#include "track/track_directory.h"

#include "core/file_stream.h"
#include "core/memory.h"
#include "core/ripemd160.h"
#include "core/textures.h"
#include "track/globals.h"
#include "kevo/kevo.h"
#include "core/loading_messages.h"
#include "sim/collision_shapes.h"
#include "track/billboards.h"
#include "track/erode_queue.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/terrain_files.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cstring>

// Builds the current track from its directory in one fixed sequence and takes it down again.
// load_track empties the object lists, loads the terrain, then lets the gate, flagger, billboard
// and statue readers add their objects, and builds the statue grid at the end. Along the way it
// feeds selected files to one digest, which becomes track_hash only when the load succeeds. The
// steps depend on each other through the shared lists and their counts, so their order matters.
track_editor_hooks track_editor;
int editor_enabled = 0;
int opt_render_texture = 1;
char** track_dir_list = nullptr;
char** track_long_names = nullptr;
int track_list_count = 0;
const char* track_long_name = nullptr;
unsigned char track_hash[20];
unsigned int track_map_texture = 0;
int debris_particle_billboards[debris_particle_count];

namespace {

void hash_named(ripemd160_state& digest, const char* name) {
    owned_text path = track_file_path(name);
    hash_track_file(digest, path.get());
}

void log_texture_memory(const char* after) {
    if (debug_level)
        kevo_log("%lu bytes texture memory used after %s\n", static_cast<unsigned long>(texture_memory), after);
}

// Returns a pointer into the track list or track_dir itself, not a copy, so track_long_name is
// good only as long as that text is.
const char* find_long_name() {
    for (int i = 0; i < track_list_count; ++i)
        if (track_dir_list && track_long_names && std::strcmp(track_dir_list[i], track_dir) == 0) return track_long_names[i];
    return track_dir;
}

// Must run before the gates are read, since start places already add statues to these lists.
void create_containers() {
    free_statues();
    free_billboards();
    billboards.init();
    billboard_sort_buffer.init();
    statues.init();
    flaggers.init();
    for (auto& cell : statue_grid) cell.init();
}

// Each distinct shape file of the statues once, in order of first use.
void hash_statue_shapes(ripemd160_state& digest) {
    // Holds only pointers to the names, which is enough because the statues and their shapes stay
    // loaded during the loop. Statues with shapes a, b, a feed a and b.
    dyn_array<const char*> hashed;
    for (const statue& s : statues) {
        if (!s.shape) continue;
        const char* name = get_shape_name(s.shape);
        if (!name || std::any_of(hashed.begin(), hashed.end(), [&](const char* seen) { return std::strcmp(seen, name) == 0; }))
            continue;
        if (!hashed.append(name)) die_out_of_memory();
        hash_track_file(digest, name);
    }
    hashed.release();
}

}  // namespace

void hash_track_file(ripemd160_state& digest, const char* name) {
    file_handle stream(open_file(name, "rb"));
    if (!stream) return;
    unsigned char block[1024];
    // The digest depends on the byte stream and not on where it is cut, so the block size can
    // change without changing a track's hash.
    for (int n; (n = read_file_bytes(stream.get(), block)) > 0;)
        update_ripemd160(digest, std::span<const unsigned char>(block, static_cast<size_t>(n)));
}

int load_track() {
    // Ruts queued on another track would be dug here at their old places.
    reset_erode_queue();
    if (!track_dir) {
        track_long_name = nullptr;
        return 0;
    }
    track_long_name = find_long_name();
    ripemd160_state digest;
    init_ripemd160(digest);
    create_containers();

    show_loading_step("Scanning");
    // The order is part of the hash: these five, then the gates, the statues and the statues'
    // shapes. Moving, adding or dropping one gives the same track another hash. File names are not
    // fed, only contents.
    for (const char* name : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"}) {
        show_loading_progress("Scanning");
        hash_named(digest, name);
    }
    show_loading_done("Scanning");

    // Two bytes more than the name, for the "@" and the ending zero: "forest" takes 8.
    owned_text data_name(static_cast<char*>(allocate_or_die(std::strlen(track_dir) + 2)));
    data_name.get()[0] = '@';
    std::strcpy(data_name.get() + 1, track_dir);
    if (debug_level) kevo_log("Loading '%s'\n", data_name.get());
    read_lighting(track_file_path("lighting").get());
    // Keeps the table index within 0 to 4, so an option of 7 uses entry 4 and the table needs at
    // least five entries.
    const int choice = std::clamp(opt_render_texture, 0, 4);
    if (!load_terrain(*current_terrain, data_name.get(), terrain_render_method_table[choice])) {
        track_dir = nullptr;
        track_long_name = nullptr;
        return 0;
    }
    log_texture_memory("hf creation");

    hash_named(digest, "timing_gates");
    read_timing_gates(track_file_path("timing_gates").get());

    // Made before the billboards file is read, so these fall below first_saved_billboard and are
    // not saved with the track's own.
    for (int i = 0; i < debris_particle_count; ++i)
        debris_particle_billboards[i] = add_billboard(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, nullptr);

    show_loading_step("Loading flaggers");
    read_flaggers(track_file_path("flaggers").get());
    show_loading_done("Loading flaggers");
    log_texture_memory("flagger creation");

    // The start-gate statues exist by now and so lie below this index; write_timing_gates stores
    // them with their start places, and saving them under "statues" too would double them on the
    // next load.
    first_saved_statue = statues.count;
    first_saved_billboard = billboards.count;
    read_billboards(track_file_path("billboards").get());
    log_texture_memory("billboard creation");

    hash_named(digest, "statues");
    read_statues(track_file_path("statues").get());

    show_loading_step("Loading map");
    log_texture_memory("statue creation");
    track_map_texture = load_texture(track_file_path("map.png").get());
    show_loading_done("Loading map");

    rebuild_statue_grid();
    if (editor_enabled && track_editor.init_editor) track_editor.init_editor(game_window, current_terrain);

    // Has to wait for read_statues, as the shapes are found through the finished list, start-gate
    // statues included.
    hash_statue_shapes(digest);
    finish_ripemd160(digest);
    read_cameras(track_file_path("cameras").get());
    // A load that failed earlier never gets here, so track_hash then still holds the previous
    // track's digest.
    std::memcpy(track_hash, digest.digest, sizeof track_hash);
    return 1;
}

void free_track() {
    kevo_log("Deallocating track\n");
    if (editor_enabled && track_editor.free_editor) track_editor.free_editor();
    free_timing_gates();
    free_statues();
    flares.release();
    free_billboards();
    free_terrain(*current_terrain);
    reset_erode_queue();
    track_map_texture = 0;
    kevo_log("Finished deallocating track\n");
}
