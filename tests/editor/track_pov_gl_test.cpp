// The ray-tracer scene of the default track (label gl): it holds the
// ground's every triangle and every statue, identifiers are made as the
// scene language needs them, and povray renders the file into a picture.
#include "core/file_stream.h"
#include "core/fonts.h"
#include "core/globals.h"
#include "core/textures.h"
#include "game/frame_loop.h"
#include "kevo/kevo.h"
#include "core/image.h"
#include "core/memory.h"
#include "editor/editor_files.h"
#include "editor/editor_state.h"
#include "game/race_state.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "track/globals.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The function-local static makes the folders once, on the first call, and hands the same ones to
// the fixture and both tests.
scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("track-pov-gl");
    return f;
}
// Only the call in the initialiser matters: it sets the search folders up during static
// initialisation, ahead of the tests.
[[maybe_unused]] const scratch_search_folders& early = folders();

// Counts matches that do not overlap, since each search resumes past the end of the last match:
// "aa" occurs once in "aaa". The part must not be empty, or the search would find the same
// position forever.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The default data is written once for the suite, while each test gets its own window, fonts and
// race.
struct TrackPovGl : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(write_default_data(folders().data)); }
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(64, 48);
        ASSERT_NE(window, nullptr);
        game_window = window;
        window_width = 64;
        window_height = 48;
        shaders_active = 0;
        load_fonts();
        const int lineup[rider_slot_count] = {lineup_human, lineup_robot, lineup_robot};
        ASSERT_EQ(start_default_track_race("hollowmere", lineup), 1);
        // The editor reaches its ground through its own pointer, so it is aimed at the terrain the
        // race has just loaded.
        editor_terrain = current_terrain;
    }
    void TearDown() override {
        // Cleared before the race ends, so that the editor's pointer does not outlast the race it
        // was taken from. The window closes last.
        editor_terrain = nullptr;
        free_fonts();
        end_default_track_race();
        game_window = nullptr;
        close_test_gl_window(window);
    }
};

TEST_F(TrackPovGl, TheDefaultTracksSceneHoldsItsGroundAndStatuesAndRenders) {
    ASSERT_NE(track_dir, nullptr);
    // The two parts are joined without a separator, so the home folder's name has to end in a
    // slash.
    const std::string folder = folders().home + track_dir;
    std::filesystem::create_directories(folder);
    export_track_pov();
    const std::string pov = folder + "/track.pov";
    const std::string text = read_whole_file(pov);
    ASSERT_FALSE(text.empty());
    // The ground: a height field over the terrain picture, not a mesh of
    // every terrain triangle.
    const terrain& g = *current_terrain;
    // The expected block is matched character for character, tabs and six decimals included. Its
    // first scale and translate mirror z within the unit square, 0.25 becoming 0.75. The rest
    // stretches the height to the terrain's range: with heights from -40 to 90, a sample of 0.5
    // lands at 0.5 * 130 - 40 = 25.
    char height_field[256];
    std::snprintf(height_field, sizeof height_field,
                  "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n"
                  "\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                  double(g.size), double(g.max_height - g.min_height), double(g.size), double(g.min_height));
    EXPECT_NE(text.find(height_field), std::string::npos) << height_field;
    // A mesh of the whole ground would open with one vertex per grid point, 81 on a 9 x 9 grid.
    // Meshes with other vertex counts may still appear.
    EXPECT_EQ(text.find("mesh2 {\n\tvertex_vectors {\n\t\t" + std::to_string(g.grid_size * g.grid_size)), std::string::npos);
    int with_model = 0;
    for (const statue& s : statues) {
        if (!s.model) continue;
        ++with_model;
        char place[128];
        std::snprintf(place, sizeof place, "\t\ttranslate <%f,%f,%f>\n", double(s.position[0]), double(s.position[1]),
                      double(s.position[2]));
        EXPECT_NE(text.find(place), std::string::npos) << place;
    }
    // With no modelled statue the loop above would have checked nothing.
    ASSERT_GT(with_model, 0);
    // Two statues at one place would both be satisfied by a single translate line, so the number
    // of objects is compared as well.
    EXPECT_EQ(count_of(text, "\tobject {\n\t\t"), with_model);
    EXPECT_NE(text.find("#declare statues = union {\n"), std::string::npos);
    EXPECT_NE(text.find("#declare billboards = union {\n"), std::string::npos);
    EXPECT_NE(text.find("light_source {"), std::string::npos);

    // The pictures the scene names, out of the data archive beside it.
    for (size_t at = text.find("image_map { "); at != std::string::npos; at = text.find("image_map { ", at + 1)) {
        const size_t open = text.find('"', at) + 1;
        const std::string name = text.substr(open, text.find('"', open) - open);
        // Several textures may name the same picture; it is copied only the first time.
        if (std::filesystem::exists(folder + "/" + name)) continue;
        file_handle in(open_file(("@" + name).c_str(), "rb"));
        ASSERT_TRUE(in) << name;
        std::string bytes;
        // The loop ends at the first negative value, so zero bytes inside the picture are kept.
        for (int c = read_file_char(in.get()); c >= 0; c = read_file_char(in.get())) bytes += char(c);
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        write_whole_file(folder + "/" + name, bytes);
    }
    // The terrain picture Save writes beside the scene.
    {
        file_handle in(open_file((std::string("@") + track_dir + "/terrain.png").c_str(), "rb"));
        ASSERT_TRUE(in);
        std::string bytes;
        for (int c = read_file_char(in.get()); c >= 0; c = read_file_char(in.get())) bytes += char(c);
        if (!std::filesystem::exists(folder + "/terrain.png")) write_whole_file(folder + "/terrain.png", bytes);
    }
    const std::string picture = folder + "/track.png";
    // Running inside the track's folder lets the scene's relative picture names resolve. The
    // quotes keep paths with spaces whole, and both output streams go to the log that the
    // assertion below prints on failure.
    const std::string command = "cd '" + folder + "' && povray +I'" + pov + "' +O'" + picture + "' +L'" +
                                folders().data + "' +W64 +H48 +Q2 -A -D -V +FN -GA >'" + folder +
                                "/povray.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_whole_file(folder + "/povray.log");
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = nullptr;
    char* info = nullptr;
    ASSERT_TRUE(read_png_texture(picture.c_str(), pixels, width, height, channels, info));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    // Sky in the top corner, the ground below the middle.
    const unsigned char* sky = pixels;
    // Rows are stored from the top, so this is the middle of the fourth row from the bottom: pixel
    // 44 * 64 + 32 = 2848, times the bytes per pixel.
    const unsigned char* ground = pixels + (size_t(height - 4) * width + width / 2) * channels;
    // Blue has to exceed red by more than 40 in the sky, and the ground's blue has to be over 20
    // below the sky's. The margins leave room for small differences in rendering.
    EXPECT_GT(sky[2], sky[0] + 40);
    EXPECT_LT(ground[2] + 20, sky[2]);
    free_memory(pixels);
    free_memory(info);
    // Copies the picture out before the folder is removed, for looking at the result by eye.
    if (const char* keep = std::getenv("BV_POV_SHOT")) std::filesystem::copy_file(picture, keep, std::filesystem::copy_options::overwrite_existing);
    std::error_code error;
    // The error code overload keeps a failed removal from throwing and failing the test.
    std::filesystem::remove_all(folder, error);
}

TEST(TrackPov, IdentifiersAreBaseNamesOfLettersDigitsAndUnderscores) {
    // Beside the scratch folders, not in them, where the track scan looks.
    const std::string scratch = folders().home + "../identifiers.txt";
    // Only the last extension goes, so "a.b.c" gives "a_b", and a hyphen turns into an underscore.
    // A name that starts with a digit or follows a folder begins with an underscore, while
    // "@bale.zq" gives plain "bale".
    struct row {
        const char* name;
        const char* identifier;
    } rows[] = {{"@models/hay-bale.zq", "_hay_bale"}, {"7up.png", "_7up"}, {"@bale.zq", "bale"},
                {"fence-repeat", "fence_repeat"},   {"a.b.c", "a_b"},     {"dir/3d.zq", "_3d"}};
    for (const row& r : rows) {
        {
            // The inner scope closes the file before it is read back, so that buffered text has
            // reached it. Mode "w" empties it for each row.
            file_handle out(open_file(scratch.c_str(), "w"));
            ASSERT_TRUE(out);
            write_pov_identifier(out.get(), r.name);
        }
        EXPECT_EQ(read_whole_file(scratch), r.identifier) << r.name;
    }
    std::filesystem::remove(scratch);
}

}  // namespace
