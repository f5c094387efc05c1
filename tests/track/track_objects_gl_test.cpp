// Track objects with real textures (label gl): billboards and statues
// written and read back with their texture names and colours, the default
// start gate written without names, the statues' companion maps, and the
// distance rule of the statue drawing.
#include "core/model.h"
#include "core/model_draw.h"
#include "core/textures.h"
#include "game/globals.h"
#include "support/gl_window.h"
#include "support/small_track.h"
#include "support/support.h"
#include "support/texture_fixtures.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The second argument fills the data folder with the textures, models and shapes that the tests
// name. There is no bale_spec.png and no none.png, and tests below rely on both being absent.
const scratch_search_folders& folders = track_test_folders("track-objects-gl", [](const scratch_search_folders& f) {
    const unsigned char grey[4] = {128, 128, 128, 255};
    for (const char* name : {"flag.png", "bush.png", "bale.png", "bale_norm.png", "fence-repeat.png",
                             "fence_norm-repeat.png", "startgate.png"})
        write_png_file(f.data + name, solid_texels(8, 8, 4, grey), 8, 8, 4);
    // A binary PPM of 2 x 2 pixels with three bytes each, hence 12 bytes after the header.
    write_whole_file(f.data + "startgate.ppm", "P6\n2 2\n255\n" + std::string(12, char(200)));
    for (const char* name : {"bale.zq", "startgate.zq"}) write_triangle_model(f.data + name);
    for (const char* name : {"small.shp", "startgate.shp"}) write_whole_file(f.data + name, "1\n0 0 0 1 1 2500 250\n");
});

struct TrackObjectsGl : ::testing::Test {
    kevo_window* window = nullptr;
    std::unique_ptr<current_small_track> track;

    void SetUp() override {
        window = open_test_gl_window();
        // A fatal failure in SetUp makes the test framework skip the test body, so no test draws
        // without a window.
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The track goes first, and the window is closed last, because purging textures and models
        // needs its context.
        drop_track();
        for (auto& buffer : statue_query_buffers) buffer.release();
        trackside_cameras.release();
        // The tests change these two globals, so they are put back for the next one.
        shaders_active = 0;
        model_geometric_detail = 50;
        // The cached names outlive the context; its textures and lists do not.
        purge_textures(1);
        purge_models(1);
        close_test_gl_window(window);
    }
    // Removes what the write functions stored for this track in the home folder, then frees the
    // track. The directory name is read from the track, so the reset must come second. The error
    // code keeps a folder that was never written from throwing.
    void drop_track() {
        if (track) {
            std::error_code error;
            std::filesystem::remove_all(folders.home + track->dir, error);
        }
        track.reset();
    }
    // Replaces the current track by one with the given files on top of the folder's defaults. The
    // map is built before the call, so a test may pass text from written() even though the old
    // home folder is removed here.
    void load(const std::map<std::string, std::string>& files) {
        drop_track();
        small_track_folder folder(folders.data, 3, 8.0f, 1.0f, 1.0f);
        for (const auto& [name, text] : files) folder.files[name] = text;
        track = std::make_unique<current_small_track>(std::move(folder));
        // A fatal failure here returns from load only; the calling test goes on.
        ASSERT_EQ(track->loaded, 1);
    }
    // Reads the copy in the home folder, where the write functions put their output, not the file
    // the track was loaded from.
    std::string written(const char* name) const { return read_whole_file(folders.home + track->dir + "/" + name); }
};

TEST_F(TrackObjectsGl, BillboardsWriteBackWithTheirColours) {
    // The third billboard names a texture that does not exist. It is loaded and counted, but the
    // write leaves it out, so the second load finds two.
    load({{"billboards", "[10 1 20] 2 3 #ff8000#@flag.png\n[30 0 40] 1.5 1 @bush.png\n[5 0 5] 1 1 @none.png\n"}});
    ASSERT_EQ(billboards.count, debris_particle_count + 3);
    ASSERT_EQ(write_billboards(), 1);
    const std::string text = written("billboards");
    add_fuzz_seed("billboards", text);
    EXPECT_EQ(text,
              "[10.000000 1.000000 20.000000] 2.000000 3.000000 #ff8000#@flag.png\n"
              "[30.000000 0.000000 40.000000] 1.500000 1.000000 @bush.png\n");
    // Copies, because the next load refills the global array. The saved range starts at
    // first_saved_billboard.
    std::vector<billboard> saved(billboards.begin() + first_saved_billboard, billboards.begin() + first_saved_billboard + 2);
    load({{"billboards", text}});
    ASSERT_EQ(billboards.count, debris_particle_count + 2);
    for (int i = 0; i < 2; ++i) {
        // After the reload the billboards of the file follow the debris particles, so the first is
        // at debris_particle_count.
        const billboard& b = billboards[debris_particle_count + i];
        EXPECT_EQ(std::vector<float>(b.position, b.position + 3), std::vector<float>(saved[i].position, saved[i].position + 3));
        EXPECT_EQ(b.size, saved[i].size);
        EXPECT_EQ(b.size2, saved[i].size2);
        EXPECT_EQ(std::vector<int>(b.tint, b.tint + 4), std::vector<int>(saved[i].tint, saved[i].tint + 4));
        // Compares the names, which are what the file stores, and not the texture numbers.
        EXPECT_STREQ(get_texture_name(b.texture), get_texture_name(saved[i].texture));
    }
}

TEST_F(TrackObjectsGl, StatuesAndTheDefaultStartGateWriteBack) {
    // The start gate has only a position and an angle, so the default model, texture and shape are
    // used for it.
    load({{"statues", "[20 0.5 30] 1.25 @bale.zq @bale.png @small.shp\n"},
          {"timing_gates", "startinggate:\n[10 0 10] 0.5\ncheckpoints:\n5 [20 0 20] [0 0 1]\nfirstlap: 0\nnormallap: 0\n"}});
    // The gate's own statue comes first and the bale second.
    ASSERT_EQ(statues.count, 2);
    EXPECT_NE(statues[0].texture, 0u);  // the default start gate's
    ASSERT_EQ(write_statues(), 1);
    ASSERT_EQ(write_timing_gates(), 1);
    // The gate's statue is not in this file. If it were, the reload below would count three
    // statues, one from here and two as before.
    EXPECT_EQ(written("statues"), "[20.000000 0.500000 30.000000] 1.250000 @bale.zq @bale.png @small.shp\n");
    const std::string gates = written("timing_gates");
    // Cuts the text before the checkpoints. The default names are left out, so the line is as
    // short as the one that was read.
    EXPECT_EQ(gates.substr(0, gates.find("checkpoints:")), "startinggate:\n[10.000000 0.000000 10.000000] 0.500000\n");
    load({{"statues", written("statues")}, {"timing_gates", gates}});
    ASSERT_EQ(statues.count, 2);
    const statue& bale = statues[1];
    EXPECT_EQ(bale.position[0], 20.0f);
    EXPECT_EQ(bale.angle, 1.25f);
    EXPECT_STREQ(get_texture_name(bale.texture), "@bale.png");
    EXPECT_NE(bale.shape, nullptr);
}

TEST_F(TrackObjectsGl, CompanionMapsOnlyWithShaders) {
    EXPECT_EQ(load_statue_companion("@bale.png", "@bale.zq", "_norm"), load_texture("@bale_norm.png"));
    // The suffix goes before "-repeat", not at the end of the name. Comparing with load_texture
    // works because a name already loaded gives the same texture again.
    EXPECT_EQ(load_statue_companion("@fence-repeat.png", nullptr, "_norm"), load_texture("@fence_norm-repeat.png"));
    // No such picture exists, and a missing companion gives 0.
    EXPECT_EQ(load_statue_companion("@bale.png", "@bale.zq", "_spec"), 0u);
    load({{"statues", "[20 0 30] 0 @bale.zq @bale.png null\n"}});
    EXPECT_EQ(statues[0].normal_map, 0u);
    // Set before the load, since the companion maps are chosen while the statues are loaded and
    // not when they are drawn.
    shaders_active = 1;
    load({{"statues", "[20 0 30] 0 @bale.zq @bale.png null\n"}});
    EXPECT_EQ(statues[0].normal_map, load_texture("@bale_norm.png"));
    EXPECT_EQ(statues[0].specular_map, 0u);
}

TEST_F(TrackObjectsGl, LowModelDetailHidesFarStatues) {
    load({{"statues", "[0 0 0] 0 @bale.zq @bale.png null\n[0 0 0] 0 @bale.zq @bale.png null\n"}});
    auto drawn_from = [](float distance) {
        const float eye[3] = {distance, 1.0f, 0.0f};
        // Drawing adds to this counter, so it starts from zero for each call. Two statues of one
        // triangle each give 2 when both are drawn.
        drawn_triangle_count = 0;
        draw_statues(eye);
        return drawn_triangle_count;
    };
    model_geometric_detail = 5;  // nothing beyond 500 feet
    // 450 is within the 500 feet and 550 beyond it. The eye's height of one foot hardly changes
    // the distance.
    EXPECT_EQ(drawn_from(450.0f), 2);
    EXPECT_EQ(drawn_from(550.0f), 0);
    // At 11 the statues are still drawn from 5000 feet, so the limit does not simply grow by 100
    // feet per step of detail.
    model_geometric_detail = 11;
    EXPECT_EQ(drawn_from(5000.0f), 2);
}

}  // namespace
