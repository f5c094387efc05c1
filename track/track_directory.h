// A whole track directory: loading the current track (lighting, terrain,
// gates, flaggers, billboards, statues, the map picture and the track-side
// cameras), freeing it again, and the track hash, a digest of the files that
// decide how the track rides, by which riders on different copies of a
// track are told apart.
#pragma once

struct kevo_window;
struct terrain;

// The track editor's share of loading and freeing. The editor fills these
// in; they are called only while editor_enabled is set, init_editor once the
// statues are in their grid, free_editor first when the track is freed.
struct track_editor_hooks {
    void (*init_editor)(kevo_window* window, terrain* ground) = nullptr;
    void (*free_editor)() = nullptr;
};
extern track_editor_hooks track_editor;

// Set by "--editor": loaded tracks get the editor.
extern int editor_enabled;
// Index of the "Terrain Rendering Method" choice, set by the graphics
// options; it picks the wanted render method.
extern int opt_render_texture;
// The start-up track list: directory names and display names, same index.
extern char** track_dir_list;
extern char** track_long_names;
extern int track_list_count;

// Display name of the loaded track (from the track list, else its
// directory name); null after a failed load.
extern const char* track_long_name;
// RIPEMD-160 of the last successful load.
extern unsigned char track_hash[20];
// The track's "map.png" for the HUD; 0 without one.
extern unsigned int track_map_texture;

// The billboard of each flying dirt particle: the loader creates the first
// 2000 billboards for them.
inline constexpr int debris_particle_count = 2000;
extern int debris_particle_billboards[debris_particle_count];

// Loads the directory named by track_dir: 1, or 0 when its terrain does not
// load (track_dir and track_long_name are then null).
int load_track();
// Releases everything load_track made.
void free_track();

struct ripemd160_state;
// Feeds a file's bytes, as the file layer delivers them (gzip and archive
// members as their plain content), to the digest; a file that does not open
// adds nothing.
void hash_track_file(ripemd160_state& digest, const char* name);
