// The default tracks' ground loads through the game's terrain loader with
// every render method and no complaint, and reads back the heights and tiles
// the generator laid out.
#include "tools/default_tracks.h"

#include "core/messages.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/track_course.h"
#include "track/terrain.h"
#include "track/terrain_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

scratch_search_folders folders;

// The tracks' files (and the ground textures they name) as loose files of
// the data folder.
class DefaultTrackFiles : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("default-tracks-gl");
        std::vector<data_member> members;
        ASSERT_TRUE(add_default_tracks(members));
        for (const data_member& m : members) {
            const std::string path = folders.data + m.name;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            write_whole_file(path, m.bytes);
        }
    }
};
[[maybe_unused]] ::testing::Environment* const files = ::testing::AddGlobalTestEnvironment(new DefaultTrackFiles);

struct default_tracks_gl : ::testing::TestWithParam<int> {
    kevo_window* window = nullptr;
    std::unique_ptr<terrain> ground = std::make_unique<terrain>();
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        free_terrain(*ground);
        close_test_gl_window(window);
    }
};

TEST_P(default_tracks_gl, EachTrackLoadsWithoutAMessage) {
    for (const default_track& track : default_tracks) {
        const int mark = message_ring_next;
        ASSERT_EQ(load_terrain(*ground, ("@" + std::string(track.folder)).c_str(), GetParam()), 1) << track.folder;
        for (const std::string& line : messages_since(mark))
            EXPECT_NE(line.rfind("Terrain texture rendering with", 0), std::string::npos) << track.folder << ": " << line;

        course c;
        ASSERT_TRUE(build_course(track.design(), c));
        ASSERT_EQ(ground->grid_size, c.field_size);
        ASSERT_EQ(ground->tile_count, 5);
        // Heights come back within the 16-bit quantisation of their range.
        const float step = (ground->max_height - ground->min_height) / 65535;
        for (size_t i = 0; i < c.heights.size(); i += 997) ASSERT_NEAR(ground->heights[i], c.heights[i], step);
        for (size_t i = 0; i < c.tile_map.size(); i += 101) ASSERT_EQ(ground->tile_map[i], c.tile_map[i]);
        free_terrain(*ground);
    }
}

INSTANTIATE_TEST_SUITE_P(RenderMethods, default_tracks_gl, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "Software" : info.param == 2 ? "Copy" : "Direct");
                         });

}  // namespace
