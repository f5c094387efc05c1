// The lists start-up builds from the data names: the tracks (a folder with
// a terrain height file, named by its "desc" file, sorted by that name) and
// the demos under "demos/".
#pragma once

#include <string>
#include <vector>

// Fills the track list and the choices of the Track option; 0 when no track
// exists.
int scan_tracks();
void scan_demos();
// Chooses the track whose directory is exactly dir, when there is one.
void select_start_track(const char* dir);
void free_track_list();

// The long-name order: letters folded to lower case, compared as signed
// bytes, a prefix first. Negative, 0 or positive.
int compare_track_names(const char* a, const char* b);
// A demo's display name: after its last '/', up to its last '.'.
std::string demo_display_name(const char* data_name);

struct demo_entry {
    std::string data_name;
    std::string display_name;
};
extern std::vector<demo_entry> demo_list;
