// Track files: the data names built from the track folder, and opening
// required and optional files of a track.
#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/messages.h"
#include "support/support.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct track_folder_files : ::testing::Test {
    // Static, because the folders are set up once for the suite while the fixture object is made
    // anew for each test.
    static inline scratch_search_folders folders;
    static void SetUpTestSuite() {
        folders = use_scratch_search_folders("track-folder");
        std::filesystem::create_directories(folders.data + "hills");
        write_whole_file(folders.data + "hills/tilemap", "tile map bytes");
        // An index built by an earlier suite would not know the new folders, so it is dropped once
        // the file is in place.
        release_file_index();
    }
    // Five letters and the terminator, in an array of the fixture. TearDown clears track_dir
    // because the array dies with the fixture object.
    char folder_name[6] = "hills";
    void SetUp() override { track_dir = folder_name; }
    void TearDown() override { track_dir = nullptr; }
};

TEST_F(track_folder_files, TrackPathsJoinTheFolderAndTheName) {
    // The returned pointer owns the text and lives until the end of the statement, long enough for
    // the comparison. An empty name still gets the slash.
    EXPECT_STREQ(track_file_path("lighting").get(), "@hills/lighting");
    EXPECT_STREQ(track_file_path("").get(), "@hills/");
    EXPECT_STREQ(join_track_path("@hills", "tilemap").get(), "@hills/tilemap");
}

TEST_F(track_folder_files, OpensTheTracksTileMapByItsDataName) {
    const int mark = message_ring_next;
    std::string directory = "@" + std::string(track_dir);
    // The last argument marks the file as required, and the handle closes the stream when the test
    // ends.
    file_handle stream(open_track_file(directory.c_str(), "tilemap", "rb", 1));
    ASSERT_NE(stream, nullptr);
    char line[64];
    ASSERT_NE(read_file_line(stream.get(), line), nullptr);
    EXPECT_STREQ(line, "tile map bytes");
    EXPECT_TRUE(messages_since(mark).empty());
}

TEST_F(track_folder_files, OnlyARequiredMissingFileIsReported) {
    const int mark = message_ring_next;
    EXPECT_EQ(open_track_file("@hills", "decals", "rb", 0), nullptr);
    EXPECT_TRUE(messages_since(mark).empty());
    // The same missing file again, now required. Both calls return null, and only the flag decides
    // about the message.
    EXPECT_EQ(open_track_file("@hills", "decals", "rb", 1), nullptr);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Can't open '@hills/decals'"});
}

}  // namespace
