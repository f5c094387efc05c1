// The scratch track folder.
#include "support/small_track.h"

#include "support/support.h"
#include "tools/zq_writer.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

// Makes the bytes of a small track in memory, writes them out as a folder, and can load that
// folder as the current track. A folder object owns its directory on disk and deletes it when
// destroyed, so it has to outlive the loaded track. Heights go out row by row after a text header,
// two bytes each with the low byte first: sample 258 becomes bytes 2 and 1. A test environment
// prepares the search folders before the tests run.
std::string inline_height_field(int order, float spacing, float min, float max, const std::function<int(int, int)>& sample) {
    char header[128];
    std::snprintf(header, sizeof header, "%d %f %f %f:", order, static_cast<double>(spacing), static_cast<double>(min),
                  static_cast<double>(max));
    std::string bytes = header;
    const int n = 2 * (1 << order) + 1;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const int v = sample(column, row);
            bytes += static_cast<char>(v & 255);
            bytes += static_cast<char>((v >> 8) & 255);
        }
    return bytes;
}

small_track_folder::small_track_folder(const std::string& data_folder, int order, float spacing, float min, float max,
                                       const std::function<int(int, int)>& sample)
    : data(data_folder) {
    // The serial gives each folder of this process its own name, so several can exist side by side
    // in one data folder.
    static int serial = 0;
    name = "track" + std::to_string(serial++);
    // Samples sit on tile corners, two steps to a tile: order 2 gives 9 samples a side but 4
    // tiles, so a 16-byte tilemap.
    const int side = 2 * (1 << order) + 1, tiles = 1 << order;
    files["terrain.hf"] = inline_height_field(order, spacing, min, max, sample);
    files["shadingx2.ppm"] = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n" +
                             std::string(static_cast<size_t>(side) * side * 3, char(100));
    files["texturelist"] = "tile0.png\ntile1.png\n";
    files["tilemap"] = std::string(static_cast<size_t>(tiles) * tiles, '\0');
}

small_track_folder::~small_track_folder() {
    if (name.empty() || data.empty()) return;  // moved from
    std::error_code error;
    std::filesystem::remove_all(data + name, error);
}

// A moved-from string may hold anything, so both are cleared; the destructor takes an empty name
// or data folder as a sign that there is nothing to delete.
small_track_folder::small_track_folder(small_track_folder&& other) noexcept
    : data(std::move(other.data)), name(std::move(other.name)), files(std::move(other.files)) {
    other.data.clear();
    other.name.clear();
}

const std::string& small_track_folder::write() const {
    std::filesystem::create_directories(data + name);
    for (const auto& [file, bytes] : files) {
        // The error is ignored, since a file marked for removal may never have been written.
        std::error_code error;
        if (bytes)
            write_whole_file(path(file), *bytes);
        else
            std::filesystem::remove(path(file), error);
    }
    return name;
}

current_small_track::current_small_track(small_track_folder&& f) : folder(std::move(f)) {
    dir = folder.write();
    // track_dir points into dir's own buffer, so dir must stay unchanged while the track is
    // current.
    track_dir = dir.data();
    loaded = load_track();
}

// The track is freed while track_dir is still set, and the files go afterwards, when the folder
// member is destroyed.
current_small_track::~current_small_track() {
    if (loaded) free_track();
    track_dir = nullptr;
}

namespace {

struct track_test_environment : ::testing::Environment {
    std::string name;
    std::function<void(const scratch_search_folders&)> prepare;
    scratch_search_folders folders;

    void SetUp() override {
        folders = use_scratch_search_folders(name);
        opt_render_texture = 0;
        if (prepare) prepare(folders);
    }
};

}  // namespace

// The reference stays good because gtest keeps the environment until the program ends, but its
// paths are empty until SetUp has run. Call it before the tests start, or SetUp comes too late.
const scratch_search_folders& track_test_folders(const char* name,
                                                 std::function<void(const scratch_search_folders&)> prepare) {
    auto* environment = new track_test_environment;
    environment->name = name;
    environment->prepare = std::move(prepare);
    ::testing::AddGlobalTestEnvironment(environment);  // gtest owns it
    return environment->folders;
}

void write_triangle_model(const std::string& path) {
    const zq_vertex vertices[3] = {{{0, 0, 0}, {0, 1, 0}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {1, 0}}, {{0, 0, 1}, {0, 1, 0}, {0, 1}}};
    const int triangles[3] = {0, 1, 2};
    zq_mesh_source mesh;
    mesh.vertices = vertices;
    mesh.triangles = triangles;
    zq_model_source model;
    // The model only refers to the mesh and the local arrays, so it has to be saved before this
    // function returns.
    model.meshes = std::span<const zq_mesh_source>(&mesh, 1);
    save_zq_model(path.c_str(), model);
}
