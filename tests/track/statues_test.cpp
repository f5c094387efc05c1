// Statues: placing them on the ground, the grid cells and the grid query
// against a search of every statue, the "statues" file with its bad lines,
// and writing it back.
#include "core/messages.h"
#include "core/model.h"
#include "sim/collision_shapes.h"
#include "support/small_track.h"
#include "support/support.h"
#include "track/statues.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Shapes of three reaches and one model, shared by the tests.
const scratch_search_folders& folders = track_test_folders("statues", [](const scratch_search_folders& f) {
    // The radii are picked against the 1024-foot field: 1 stays close to its own cell, 100 reaches
    // into neighbouring cells, and 400 spreads over much of the grid.
    for (auto [name, radius] : {std::pair{"small", 1}, {"wide", 100}, {"huge", 400}})
        write_whole_file(f.data + name + ".shp", "1\n0 0 0 " + std::to_string(radius) + " 1 2500 250\n");
    write_triangle_model(f.data + "bale.zq");
});

// A field of 1024 feet, sloping up along x by 1 foot per 64.
small_track_folder sloped_field() {
    // 17 feet spread over 65535 raw steps makes 3855 steps one foot, so each 64-foot column is one
    // foot higher than the last. The ground height at x is therefore x / 64, which the placement
    // tests rely on.
    return small_track_folder(folders.data, 3, 64.0f, 0.0f, 17.0f, [](int column, int) { return column * 3855; });
}

struct Statues : ::testing::Test {
    std::unique_ptr<current_small_track> track;

    // The folder has to be removed before the reset, because its name is read from the track
    // object. The error code overload keeps a failed removal from throwing out of a teardown.
    void drop_track() {
        if (track) {
            std::error_code error;
            std::filesystem::remove_all(folders.home + track->dir, error);
        }
        track.reset();
    }
    // Replaces the current track with one holding the given statues file and returns the messages
    // of that load. It can be called repeatedly in one test, but statues of the earlier track must
    // not be used afterwards.
    std::vector<std::string> load(const std::optional<std::string>& statues_text) {
        drop_track();
        small_track_folder folder = sloped_field();
        folder.files["statues"] = statues_text;
        // Taken after the old track is dropped, so nothing printed while dropping it is counted.
        const int mark = message_ring_next;
        track = std::make_unique<current_small_track>(std::move(folder));
        // This also holds for the malformed files: a bad statues file must not keep the track from
        // loading.
        EXPECT_EQ(track->loaded, 1);
        // Without the terrain loader's line about its render method.
        std::vector<std::string> messages = messages_since(mark);
        std::erase_if(messages, [](const std::string& m) { return m.starts_with("Terrain texture rendering"); });
        return messages;
    }
    void TearDown() override {
        drop_track();
        // The query buffers are globals and not part of the track, so dropping the track is not
        // enough.
        for (auto& buffer : statue_query_buffers) buffer.release();
    }
};

TEST_F(Statues, GridCellsCoverTheMiddleThreeQuarters) {
    load(std::nullopt);
    // The middle three quarters of 1024 feet run from 128 to 896, which makes eight cells of 96
    // feet. So 512 gives (512 - 128) / 96 = 4, while 896 gives 8 and is held to 7. The edge cells
    // take everything beyond them, and a value that is not a number must still give a valid index,
    // 0.
    EXPECT_EQ(statue_grid_cell(0.0f), 0);
    EXPECT_EQ(statue_grid_cell(128.0f), 0);
    EXPECT_EQ(statue_grid_cell(512.0f), 4);
    EXPECT_EQ(statue_grid_cell(896.0f), 7);
    EXPECT_EQ(statue_grid_cell(1024.0f), 7);
    EXPECT_EQ(statue_grid_cell(-5000.0f), 0);
    EXPECT_EQ(statue_grid_cell(1e30f), 7);
    EXPECT_EQ(statue_grid_cell(std::nanf("")), 0);
}

TEST_F(Statues, ReadFromTheFileAndPlacedOnTheGround) {
    const std::vector<std::string> messages = load("[256 1.5 300] 0.5 @bale.zq null @small.shp\n"
                                                   "[640 0 64] 10 null null null\n"
                                                   "[100 0 100] 0 null null @missing.shp\n");
    // A shape that is missing only causes a warning and the statue stays without it. A refused
    // name, in contrast, ends the reading of the file.
    EXPECT_EQ(messages, (std::vector<std::string>{"Warning: missing shape file @missing.shp"}));
    ASSERT_EQ(statues.count, 3);
    const statue& bale = statues[0];
    ASSERT_NE(bale.model, nullptr);
    EXPECT_STREQ(get_model_name(*bale.model), "@bale.zq");
    ASSERT_NE(bale.shape, nullptr);
    EXPECT_EQ(bale.texture, 0u);
    // The ground at x = 256 is 4 feet high, and the file's 1.5 is an offset above it, so the
    // statue stands at 5.5.
    EXPECT_FLOAT_EQ(bale.position[1], 256.0f / 64.0f + 1.5f);
    EXPECT_EQ(bale.view_distance, 0.0f);
    const statue& facing = statues[1];
    EXPECT_EQ(facing.view_distance, 1024.0f);
    // An angle of 10 marks a camera-facing statue, not a turn by 10. Its matrix stays the
    // identity, so it does not tilt with the slope either.
    EXPECT_EQ(std::vector<float>(facing.matrix, facing.matrix + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(facing.model, nullptr);
    EXPECT_EQ(statues[2].shape, nullptr);
    // Only the statue with a shape is in the grid: cell (column 1, row 1).
    for (int cell = 0; cell < 64; ++cell)
        EXPECT_EQ(statue_grid[cell].count, cell == 1 * 8 + 1 ? 1 : 0) << cell;
}

TEST_F(Statues, BadLinesEndTheFileWithOneMessage) {
    struct bad_file {
        const char* what;
        std::string text;
        std::string message;
        int kept;
    };
    // In the first case the third line is good but is not read, so only one statue is kept. 1e40
    // is well formed but too large for a float. The text with the NUL byte needs its length of 26
    // given, as the string would otherwise end at that byte.
    const std::vector<bad_file> cases = {
        {"a missing name", "[1 0 1] 0 null null null\n[2 0 2] 0 null null\n[3 0 3] 0 null null null\n",
         "statues line 2: bad statue", 1},
        {"a word for a number", "[1 0 1] zero null null null\n", "statues line 1: bad statue", 0},
        {"not finite", "[1 0 1] 0 null null null\n[1e40 0 1] 0 null null null\n", "statues line 2: not a finite number", 1},
        {"a path outside", "[1 0 1] 0 /etc/passwd null null\n", "statues line 1: refused file name \"/etc/passwd\"", 0},
        {"a parent folder", "[1 0 1] 0 null null @../../x.shp\n", "statues line 1: refused file name \"@../../x.shp\"", 0},
        {"an overlong line", "[1 0 1] 0 null null null\n[1 0 1] 0 " + std::string(1200, 'a') + " null null\n",
         "statues line 2: line too long", 1},
        {"a NUL byte", std::string("[1 0 1] 0 null\0 null null\n", 26), "statues line 1: NUL byte in the line", 0},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.what);
        add_fuzz_seed("statues", c.text);
        EXPECT_EQ(load(c.text), std::vector<std::string>{c.message});
        EXPECT_EQ(statues.count, c.kept);
    }
}

// The statues listed in the cells of the query's square, each once, found
// by looking at every statue.
std::vector<int> brute_force_query(float x, float z, float reach) {
    std::vector<int> found;
    for (int i = 0; i < statues.count; ++i) {
        // Compares ranges of cells, not distances, because the grid answers by cell: a statue
        // counts as found when its cells overlap those of the query on both axes. Two ranges
        // overlap when each starts no later than the other ends.
        const statue& s = statues[i];
        if (!s.shape) continue;
        const float r = get_shape_radius(s.shape);
        const bool columns = statue_grid_cell(s.position[0] - r) <= statue_grid_cell(x + reach) &&
                             statue_grid_cell(x - reach) <= statue_grid_cell(s.position[0] + r);
        const bool rows = statue_grid_cell(s.position[2] - r) <= statue_grid_cell(z + reach) &&
                          statue_grid_cell(z - reach) <= statue_grid_cell(s.position[2] + r);
        if (columns && rows) found.push_back(i);
    }
    // The indices come out in ascending order, and the test compares whole vectors, so the grid
    // query has to return them in that order too.
    return found;
}

TEST_F(Statues, GridQueryMatchesASearchOfEveryStatue) {
    // A fixed seed keeps the generator's sequence the same on each run.
    std::mt19937 random(7);
    // Places reach 100 feet past each side of the field, so statues and queries that fall into the
    // edge cells from outside are covered as well.
    std::uniform_real_distribution<float> place(-100.0f, 1124.0f);
    std::string text;
    const char* shapes[] = {"@small.shp", "@wide.shp", "@huge.shp", "null"};
    for (int i = 0; i < 300; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "[%f 0 %f] 0 null null %s\n", static_cast<double>(place(random)),
                      static_cast<double>(place(random)), shapes[random() % 4]);
        text += line;
    }
    load(text);
    // A rejected line would end the file early and leave both searches agreeing on fewer statues,
    // so the full count is checked first.
    ASSERT_EQ(statues.count, 300);
    for (int q = 0; q < 500; ++q) {
        const float x = place(random), z = place(random);
        // A reach of 6 touches at most two cells along an axis, while every fifth query spans 400
        // feet and must merge the lists of many cells without repeating a statue.
        const float reach = q % 5 == 0 ? 200.0f : 6.0f;
        const std::span<const int> found = query_statue_grid(x, z, reach);
        EXPECT_EQ(std::vector<int>(found.begin(), found.end()), brute_force_query(x, z, reach)) << x << " " << z;
    }
}

TEST_F(Statues, AStatueOverTwoColumnsIsListedInBothAndFoundOnce) {
    // Cells 3 and 4 meet at x = 448; the wide shape reaches over.
    load("[448 0 448] 0 null null @wide.shp\n");
    // Cells are indexed as row * 8 + column. The shape of radius 100 spans 348 to 548 on both
    // axes, so it is listed in row 4 as well as row 3.
    EXPECT_EQ(statue_grid[3 * 8 + 3].count, 1);
    EXPECT_EQ(statue_grid[3 * 8 + 4].count, 1);
    EXPECT_EQ(statue_grid[4 * 8 + 4].count, 1);
    const std::span<const int> found = query_statue_grid(448.0f, 448.0f, 6.0f);
    EXPECT_EQ(std::vector<int>(found.begin(), found.end()), std::vector<int>{0});
}

TEST_F(Statues, WrittenAndReadBack) {
    load("[256 1.5 300] 0.5 @bale.zq null @small.shp\n[10 0 20] 12 null null @wide.shp\n");
    // One statue added before the file's counts as not saved.
    first_saved_statue = 1;
    add_statue(500.0f, 2.0f, 600.0f, -1.0f, "@bale.zq", nullptr, nullptr);
    ASSERT_EQ(write_statues(), 1);
    // Read now, because the next load removes this track's folder.
    const std::string written = read_whole_file(folders.home + track->dir + "/statues");
    add_fuzz_seed("statues", written);
    // The second column is the offset above the ground, not the final height: the added statue is
    // written with its 2, without the ground below it.
    EXPECT_EQ(written,
              "[10.000000 0.000000 20.000000] 12.000000 null null @wide.shp\n"
              "[500.000000 2.000000 600.000000] -1.000000 @bale.zq null null\n");
    // Copied before the next load replaces the statues. The model and shape pointers in the copies
    // are only tested for null below and must not be followed.
    std::vector<statue> saved(statues.begin() + 1, statues.end());
    load(written);
    ASSERT_EQ(statues.count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(statues[i].position[0], saved[i].position[0]);
        EXPECT_EQ(statues[i].position[2], saved[i].position[2]);
        EXPECT_EQ(statues[i].height_offset, saved[i].height_offset);
        EXPECT_EQ(statues[i].angle, saved[i].angle);
        EXPECT_EQ(statues[i].model != nullptr, saved[i].model != nullptr);
        EXPECT_EQ(statues[i].shape != nullptr, saved[i].shape != nullptr);
    }
}

TEST_F(Statues, ReseatFollowsTheGround) {
    load("[256 1 0] 0 null null null\n");
    statue& s = statues[0];
    // Moving the position alone leaves the height at 4 + 1 = 5. Reseating looks up the ground at
    // the new place and adds the stored offset: 512 / 64 + 1 = 9.
    s.position[0] = 512.0f;
    reseat_statue(s);
    EXPECT_FLOAT_EQ(s.position[1], 512.0f / 64.0f + 1.0f);
    // The slope tilts the statue's up axis back against x.
    EXPECT_LT(s.matrix[1], 0.0f);
}

}  // namespace
