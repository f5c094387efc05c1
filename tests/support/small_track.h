// A small track folder written into the data folder of the scratch search
// folders: "terrain.hf" with inline heights, "shadingx2.ppm", a "texturelist"
// of tile types and a "tilemap", and any further files the test adds.
// Removed again when it goes out of scope.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

struct small_track_folder {
    std::string data;  // the data folder, ending in "/"
    std::string name;  // the track's directory name
    std::map<std::string, std::optional<std::string>> files;

    // Heights min + v (max - min) / 65535 from sample(column, row) = v.
    small_track_folder(const std::string& data_folder, int order, float spacing, float min, float max,
                       const std::function<int(int, int)>& sample = [](int, int) { return 0; });
    ~small_track_folder();
    // A moved folder leaves an empty one behind, so only its new owner
    // removes the files.
    small_track_folder(small_track_folder&& other) noexcept;
    small_track_folder(const small_track_folder&) = delete;
    small_track_folder& operator=(const small_track_folder&) = delete;

    // Writes the files (a nullopt entry is removed) and returns the name.
    const std::string& write() const;
    std::string path(const std::string& file) const { return data + name + "/" + file; }
    // "@" + name: the data name of the folder.
    std::string data_name() const { return "@" + name; }
};

// The text of "terrain.hf" with inline samples.
std::string inline_height_field(int order, float spacing, float min, float max, const std::function<int(int, int)>& sample);

// A folder loaded as the current track with load_track, freed with
// free_track when it goes out of scope (track_dir then null).
struct current_small_track {
    small_track_folder folder;
    std::string dir;
    int loaded = 0;
    explicit current_small_track(small_track_folder&& f);
    ~current_small_track();
    current_small_track(const current_small_track&) = delete;
    current_small_track& operator=(const current_small_track&) = delete;
};

struct scratch_search_folders;
// Registers a test environment that points the search folders at fresh
// scratch folders under name, composes the ground on the processor (no
// display needed) and then runs prepare. The folders are filled in when the
// environment is set up.
const scratch_search_folders& track_test_folders(const char* name,
                                                 std::function<void(const scratch_search_folders&)> prepare = {});

// A model of one triangle, written as a ZQ file.
void write_triangle_model(const std::string& path);
