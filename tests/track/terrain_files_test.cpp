// Terrain files of a track folder: height fields inline and in "terrain.png",
// the shading, shadow, tile and decal files, gzip forms, bad files and their
// messages, and saving a loaded terrain and loading it back.
#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/textures.h"
#include "support/support.h"
#include "track/terrain.h"
#include "game/globals.h"
#include "track/terrain_files.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

scratch_search_folders folders;

class ScratchFolders : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("terrain-files");
        // The save tests write below the home folder, so it has to exist before they run.
        std::filesystem::create_directories(folders.home);
    }
};
[[maybe_unused]] ::testing::Environment* const scratch_folders = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

// Samples along one side of a field: each of the 2^order tiles spans two intervals, plus one
// closing sample. Orders 1, 2 and 3 give 5, 9 and 17.
int side_of(int order) { return 2 * (1 << order) + 1; }

// The text passed as after decides where the heights come from. A colon means raw samples follow
// at once in the same file; a newline or nothing sends the loader to terrain.png.
std::string header_text(int order, float spacing, float min, float max, const std::string& after) {
    char text[128];
    std::snprintf(text, sizeof text, "%d %f %f %f", order, spacing, min, max);
    return text + after;
}

// Sample k of the test fields: a pattern that uses both bytes.
std::uint16_t pattern_sample(int k) { return static_cast<std::uint16_t>(k * 4099 + 17); }

// Two bytes a sample, low byte first, row after row. Sample 1 is 4099 + 17 = 4116, or 0x1014, and
// is stored as 14 10.
std::string inline_samples(int n) {
    std::string bytes;
    for (int k = 0; k < n * n; ++k) {
        bytes += static_cast<char>(pattern_sample(k) & 255);
        bytes += static_cast<char>(pattern_sample(k) >> 8);
    }
    return bytes;
}

std::string ppm(int w, int h, unsigned char value) {
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(std::size_t(w) * h * 3, char(value));
}

std::string pgm(int w, int h, unsigned char value) {
    return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(std::size_t(w) * h, char(value));
}

std::string gzip(const std::string& bytes) {
    z_stream z{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The single deflate call below must finish the stream, so the buffer has room to spare: small
    // or poorly compressible input can grow, and the gzip wrapper adds bytes too. The string is
    // then cut to the length really written.
    std::string out(bytes.size() + 256, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The files of a complete small track: inline heights, shading, twelve tile
// types and a tile map; cases replace or remove single files.
struct track_files {
    int order = 1;
    // File name to contents. An entry without a value is not written at all, while an empty string
    // gives a file of length zero; the bad-file cases need both.
    std::map<std::string, std::optional<std::string>> files;

    // Builds a track that loads without errors, so a case that changes one entry knows what caused
    // the outcome. Order 1 gives 5x5 samples and 2x2 tiles. Tile bytes run through k % 12 and so
    // stay within the twelve listed types.
    explicit track_files(int n) : order(n) {
        int side = side_of(n), tiles = 1 << n;
        files["terrain.hf"] = header_text(n, 2.0f, -10.0f, 30.0f, ":") + inline_samples(side);
        files["shadingx2.ppm"] = ppm(side, side, 100);
        std::string list;
        for (int t = 0; t < 12; ++t) list += "tile" + std::to_string(t) + ".png\n";
        files["texturelist"] = list;
        std::string map;
        for (int k = 0; k < tiles * tiles; ++k) map += static_cast<char>(k % 12);
        files["tilemap"] = map;
    }

    // Writes them into a new data folder; the folder's data name.
    std::string write() const {
        // Shared by all track_files objects, so repeated writes in one run go to separate folders
        // and a file removed for one case cannot be found left over from another.
        static int serial = 0;
        std::string name = "track" + std::to_string(serial++);
        std::filesystem::create_directories(folders.data + name);
        for (const auto& [file, bytes] : files)
            if (bytes) write_whole_file(folders.data + name + "/" + file, *bytes);
        if (const auto tile_map = files.find("tilemap"); tile_map != files.end() && tile_map->second)
            add_fuzz_seed("tilemap", *tile_map->second);
        return "@" + name;
    }
};

// One load and what came of it. The destructor frees the terrain's own memory before the record
// goes, also when a failed ASSERT leaves the test early or the load itself failed.
struct loaded {
    std::unique_ptr<terrain> ground = std::make_unique<terrain>();
    int result = 0;
    std::vector<std::string> messages;
    ~loaded() { free_terrain(*ground); }
};

std::unique_ptr<loaded> load(const std::string& folder, int method = 1) {
    auto out = std::make_unique<loaded>();
    // The position is taken before the load, so the list holds messages from this load and none
    // from earlier ones.
    int mark = message_ring_next;
    out->result = load_terrain(*out->ground, folder.c_str(), method);
    out->messages = messages_since(mark);
    return out;
}

std::unique_ptr<loaded> load(const track_files& files, int method = 1) { return load(files.write(), method); }

// Maps 0 to min and 65535 to max. With limits -10 and 30, sample 17 gives -10 + 17 * 40 / 65535,
// about -9.9896. The work is done in long double and rounded to float once at the end, because the
// tests compare the result with the loader's for exact equality.
float expected_height(std::uint16_t v, float min, float max) {
    return static_cast<float>(min + v * (static_cast<long double>(max) - min) * (1.0L / 65535.0L));
}

// Compares whole messages; a text that is just part of a longer message does not count.
bool has_message(const loaded& l, const std::string& text) {
    return std::find(l.messages.begin(), l.messages.end(), text) != l.messages.end();
}

// The state a failed load must leave behind: no buffers, no render method, and the texture size
// back at its resting value of 128.
void expect_empty(const terrain& ground) {
    EXPECT_EQ(ground.heights, nullptr);
    EXPECT_EQ(ground.shading, nullptr);
    EXPECT_EQ(ground.tile_map, nullptr);
    EXPECT_EQ(ground.render_method, 0);
    EXPECT_EQ(ground.texture_size, 128);
}

TEST(terrain_files, InlineSamplesBecomeHeightsBetweenTheLimits) {
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        track_files files(n);
        add_fuzz_seed("terrain_header", *files.files["terrain.hf"]);
        auto l = load(files);
        ASSERT_EQ(l->result, 1);
        const terrain& g = *l->ground;
        int side = side_of(n);
        EXPECT_EQ(g.grid_order, n);
        EXPECT_EQ(g.grid_size, side);
        // Spacing times the number of intervals, which is one less than the samples a side: for
        // order 1 that is 2 * 4 = 8.
        EXPECT_EQ(g.size, 2.0f * float(2 << n));
        EXPECT_EQ(g.double_spacing, 4.0f);
        for (int k = 0; k < side * side; ++k) {
            ASSERT_EQ(g.heights[k], expected_height(pattern_sample(k), -10.0f, 30.0f)) << k;
            ASSERT_EQ(g.reference_heights[k], g.heights[k]);
        }
        EXPECT_EQ(g.shading[0], 100);
        // The track has no shadows.pgm, and the shadow buffer still exists and reads as zero.
        EXPECT_EQ(g.shadows[side * side - 1], 0);
        EXPECT_EQ(g.tile_count, 12);
        EXPECT_EQ(g.render_method, 1);
        EXPECT_TRUE(has_message(*l, "Terrain texture rendering with TexSubImage"));
        EXPECT_EQ(g.decals.data, nullptr);
    }
}

TEST(terrain_files, TruncatedInlineSamplesReadAsAllOnes) {
    track_files files(1);
    std::string& hf = *files.files["terrain.hf"];
    // Order 1 has 25 samples in 50 bytes. Missing bytes count as 0xff, so sample 24 becomes
    // 0xffff, the high limit of 30, and sample 23, normally 0x7056, keeps its low byte and becomes
    // 0xff56.
    hf.resize(hf.size() - 3);  // the last sample and the high byte of the one before
    add_fuzz_seed("terrain_header", hf);
    auto l = load(files);
    ASSERT_EQ(l->result, 1);
    const terrain& g = *l->ground;
    int last = 24;
    EXPECT_EQ(g.heights[last], 30.0f);
    EXPECT_EQ(g.heights[last - 1], expected_height(std::uint16_t(0xff00 | (pattern_sample(last - 1) & 255)), -10.0f, 30.0f));
}

// The PNG's pixel (min(x, w - 1), min(z, h - 1)) for every sample.
TEST(terrain_files, PngSamplesAreClampedOrCropped) {
    struct png_case { int w, h; };
    // The field is 5x5, so these are an exact fit, an image too small both ways, one too large
    // both ways, and a single pixel that fills the field. In the 2x3 image, sample (4, 4) takes
    // pixel (1, 2), which is index 5.
    for (png_case c : {png_case{5, 5}, png_case{2, 3}, png_case{8, 6}, png_case{1, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        track_files files(1);
        // Limits of 0 and 65535 make a height equal to its sample value, so pixels and heights can
        // be compared directly.
        files.files["terrain.hf"] = header_text(1, 1.0f, 0.0f, 65535.0f, "\n");
        std::string folder = files.write();
        std::vector<std::uint16_t> pixels(std::size_t(c.w) * c.h);
        for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = pattern_sample(int(k));
        // The image goes in after write(), which is what picks the folder name. The leading "@" is
        // dropped to get a path on disk.
        ASSERT_EQ(write_png_gray16((folders.data + folder.substr(1) + "/terrain.png").c_str(), pixels.data(), c.w, c.h), 1);
        auto l = load(folder);
        ASSERT_EQ(l->result, 1);
        for (int z = 0; z < 5; ++z)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(l->ground->heights[z * 5 + x],
                          float(pixels[std::size_t(std::min(z, c.h - 1)) * c.w + std::min(x, c.w - 1)]))
                    << x << "," << z;
    }
}

TEST(terrain_files, MissingPngGivesAFlatFieldAtTheLowLimit) {
    track_files files(2);
    // No colon and no image: this is a valid flat field and not an error. Order 2 has 9 * 9 = 81
    // samples.
    files.files["terrain.hf"] = header_text(2, 1.0f, 3.5f, 9.0f, "");
    auto l = load(files);
    ASSERT_EQ(l->result, 1);
    for (int k = 0; k < 81; ++k) ASSERT_EQ(l->ground->heights[k], 3.5f);
    EXPECT_TRUE(l->messages.empty() || !has_message(*l, "Error reading heights"));
}

TEST(terrain_files, GzipFilesLoadLikePlainOnes) {
    track_files plain(2);
    track_files packed(2);
    for (const char* name : {"terrain.hf", "shadingx2.ppm", "tilemap"}) {
        packed.files[std::string(name) + ".gz"] = gzip(*packed.files[name]);
        // Takes the plain file away so that the packed one is the sole source.
        packed.files[name] = std::nullopt;
    }
    auto a = load(plain);
    auto b = load(packed);
    ASSERT_EQ(a->result, 1);
    ASSERT_EQ(b->result, 1);
    EXPECT_EQ(0, std::memcmp(a->ground->heights, b->ground->heights, 81 * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a->ground->shading, b->ground->shading, 81 * 3));
    EXPECT_EQ(0, std::memcmp(a->ground->tile_map, b->ground->tile_map, 16));
}

TEST(terrain_files, TileTypesBeyondTheLastAndMissingTilesBecomeKnownOnes) {
    track_files files(1);
    // The last of the twelve types is 11, so 200 is lowered to 11, while 5 and 11 stay. The fourth
    // tile has no byte and becomes 0.
    files.files["tilemap"] = std::string("\xc8\x05\x0b", 3);  // 200, 5, 11, and one byte missing
    auto l = load(files);
    ASSERT_EQ(l->result, 1);
    const unsigned char* map = l->ground->tile_map;
    EXPECT_EQ(std::vector<int>(map, map + 4), (std::vector<int>{11, 5, 11, 0}));
}

TEST(terrain_files, ShadowsAreInvertedAndOptional) {
    track_files files(1);
    files.files["shadows.pgm"] = pgm(5, 5, 55);
    auto l = load(files);
    ASSERT_EQ(l->result, 1);
    // The file's 55 is stored as 255 - 55 = 200.
    EXPECT_EQ(l->ground->shadows[12], 200);
}

TEST(terrain_files, FramebufferObjectsMissingFallBackToTexSubImage) {
    // Method 3 is requested although this test opens no GL window; the load succeeds with method 1
    // instead of failing.
    auto l = load(track_files(1), 3);
    ASSERT_EQ(l->result, 1);
    EXPECT_EQ(l->ground->render_method, 1);
    EXPECT_EQ(l->ground->framebuffer, 0u);
    EXPECT_TRUE(has_message(*l, "Terrain texture rendering with TexSubImage"));
}

// One way to spoil a good track and the message it must produce. A "%s" in the message stands for
// the track's data name, which is not known until the files are written.
struct bad_case {
    const char* what;
    std::function<void(track_files&)> change;
    std::string message;
};

// googletest finds this by argument type and uses it to show the case's name in its output instead
// of the raw bytes of the struct.
void PrintTo(const bad_case& c, std::ostream* out) { *out << c.what; }

class bad_terrain_files : public ::testing::TestWithParam<bad_case> {};

TEST_P(bad_terrain_files, FailTheLoadWithAMessageAndLeaveTheRecordEmpty) {
    track_files files(1);
    GetParam().change(files);
    // A case without the file has no header to offer as a seed.
    if (files.files["terrain.hf"]) add_fuzz_seed("terrain_header", *files.files["terrain.hf"]);
    std::string folder = files.write();
    auto l = load(folder);
    EXPECT_EQ(l->result, 0);
    std::string message = GetParam().message;
    if (auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, folder);
    EXPECT_TRUE(has_message(*l, message)) << (l->messages.empty() ? "" : l->messages.back());
    expect_empty(*l->ground);
}

// The lambda captures by value because it outlives this call inside the case's std::function. The
// name is kept as a bare pointer, which is fine for the string literals passed below.
auto set_file(const char* name, std::optional<std::string> bytes) {
    return [name, bytes](track_files& f) { f.files[name] = bytes; };
}

// Some cases depend on arithmetic. For the field size, 1e38 fits a float, but order 3 has 16
// intervals and 1.6e39 does not. A spacing of 1e-40 is above zero yet below the smallest normal
// float, about 1.2e-38. With shadingx2.ppm gone the message names shading.ppm, the other file the
// loader accepts.
INSTANTIATE_TEST_SUITE_P(
    cases, bad_terrain_files,
    ::testing::Values(
        bad_case{"no height field", set_file("terrain.hf", std::nullopt), "Can't open '%s/terrain.hf'"},
        bad_case{"three header values", set_file("terrain.hf", "1 2.0 3.0\n"), "Bad height field parameters"},
        bad_case{"empty header", set_file("terrain.hf", ""), "Error reading heights"},
        bad_case{"absurd grid order", set_file("terrain.hf", "40 1 0 1:"), "Bad height field parameters"},
        bad_case{"negative grid order", set_file("terrain.hf", "-1 1 0 1:"), "Bad height field parameters"},
        bad_case{"zero spacing", set_file("terrain.hf", "1 0 0 1:"), "Bad height field parameters"},
        bad_case{"field size beyond float", set_file("terrain.hf", "3 1e38 0 1:"), "Bad height field parameters"},
        bad_case{"limit not a number", set_file("terrain.hf", "1 1 nan 1:"), "Bad height field parameters"},
        bad_case{"spacing below the normal numbers", set_file("terrain.hf", "1 1e-40 0 1:"), "Bad height field parameters"},
        bad_case{"spacing not a number", set_file("terrain.hf", "1 nan 0 1:"), "Bad height field parameters"},
        bad_case{"no shading", set_file("shadingx2.ppm", std::nullopt), "Can't open '%s/shading.ppm'"},
        bad_case{"shading of the wrong size", set_file("shadingx2.ppm", ppm(4, 5, 1)), "Bad shading dimensions (4x5)"},
        bad_case{"unreadable shading", set_file("shadingx2.ppm", "P6\n5 5\n255\n"), "Error reading shading"},
        bad_case{"unreadable shadows", set_file("shadows.pgm", "P5\n9"), "Error reading shadows"},
        bad_case{"no tile types", set_file("texturelist", std::nullopt), "Can't open '%s/texturelist'"},
        bad_case{"no tile map", set_file("tilemap", std::nullopt), "Can't open '%s/tilemap'"}));

// Only logged, so the message line stays quiet.
TEST(terrain_files, ShadowsOfTheWrongSizeFailTheLoad) {
    track_files files(1);
    // One row short of the 5x5 field.
    files.files["shadows.pgm"] = pgm(5, 4, 0);
    auto l = load(files);
    EXPECT_EQ(l->result, 0);
    expect_empty(*l->ground);
}

TEST(terrain_files, FullIntensityShadingIsHalvedAndSavedBothWays) {
    track_files files(1);
    // Without the half-intensity file the loader takes shading.ppm and halves it: 255 becomes 127.
    // Saving doubles that to 254, so the full-intensity file does not come back exactly, while
    // shadingx2.ppm holds the stored 127 unchanged.
    files.files["shadingx2.ppm"] = std::nullopt;
    files.files["shading.ppm"] = ppm(5, 5, 255);
    auto l = load(files);
    ASSERT_EQ(l->result, 1);
    EXPECT_EQ(l->ground->shading[7], 127);

    char dir[] = "saved-shading";
    track_dir = dir;
    ASSERT_EQ(save_terrain(*l->ground), 1);
    // track_dir points into the local array, so it is cleared before that array goes out of scope.
    track_dir = nullptr;
    EXPECT_EQ(read_whole_file(folders.home + "saved-shading/shading.ppm"), ppm(5, 5, 254));
    EXPECT_EQ(read_whole_file(folders.home + "saved-shading/shadingx2.ppm"), ppm(5, 5, 127));
}

// "shading.ppm" holds the stored half-intensity bytes doubled, limited to
// 255; "shadingx2.ppm" holds them as they are.
TEST(terrain_files, BrightShadingIsSavedDoubledUpTo255) {
    auto l = load(track_files(1));
    ASSERT_EQ(l->result, 1);
    // The values sit around the point where doubling stops fitting a byte: 127 gives 254, and 128
    // would give 256 and is held at 255. The 75 bytes are 5 * 5 pixels of three channels.
    const unsigned char stored[] = {0, 1, 127, 128, 129, 200, 254, 255};
    const unsigned char doubled[] = {0, 2, 254, 255, 255, 255, 255, 255};
    for (std::size_t k = 0; k < 75; ++k) l->ground->shading[k] = stored[k % 8];
    char dir[] = "saved-bright";
    track_dir = dir;
    ASSERT_EQ(save_terrain(*l->ground), 1);
    track_dir = nullptr;
    std::string header = "P6\n5 5\n255\n", full = header, half = header;
    for (std::size_t k = 0; k < 75; ++k) {
        full += static_cast<char>(doubled[k % 8]);
        half += static_cast<char>(stored[k % 8]);
    }
    EXPECT_EQ(read_whole_file(folders.home + "saved-bright/shading.ppm"), full);
    EXPECT_EQ(read_whole_file(folders.home + "saved-bright/shadingx2.ppm"), half);
}

// Saves into the home folder and loads the result back from there.
std::unique_ptr<loaded> save_and_reload(terrain& ground, const std::string& name) {
    std::filesystem::create_directories(folders.home + name);
    // track_dir takes a pointer to writable characters, so the name is copied with its own
    // terminator. The copy has to last until save_terrain returns.
    std::vector<char> dir(name.begin(), name.end());
    dir.push_back('\0');
    track_dir = dir.data();
    int saved = save_terrain(ground);
    track_dir = nullptr;
    EXPECT_EQ(saved, 1);
    // The reloaded folder needs the tile types, which the saver leaves alone.
    write_whole_file(folders.home + name + "/texturelist", "dirt.png\n");
    // The folder exists under home and not under data, so this load also shows that "@" names are
    // looked up there.
    return load("@" + name);
}

TEST(terrain_files, SavedTerrainsLoadBackWithinOneStep) {
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        auto l = load(track_files(n));
        ASSERT_EQ(l->result, 1);
        terrain& g = *l->ground;
        int side = side_of(n);
        // Both values lie outside the loaded range of -10 to 30, so the saver must measure the
        // heights again instead of reusing the old limits.
        g.heights[3] = -50.0f;  // new limits for the saver to find
        g.heights[side] = 70.0f;
        auto back = save_and_reload(g, "saved" + std::to_string(n));
        ASSERT_EQ(back->result, 1);
        const terrain& b = *back->ground;
        EXPECT_EQ(b.min_height, -50.0f);
        EXPECT_EQ(b.max_height, 70.0f);
        // Saving also updates the limits in the terrain that was saved, not just in the file.
        EXPECT_EQ(g.min_height, -50.0f);
        EXPECT_EQ(b.grid_order, n);
        EXPECT_EQ(b.spacing, 2.0f);
        // The new range is 120, so one 16-bit step is 120 / 65535, about 0.0018. A reloaded height
        // may differ from the original by up to that much.
        for (int k = 0; k < side * side; ++k) ASSERT_NEAR(b.heights[k], g.heights[k], 120.0 / 65535.0) << k;
        EXPECT_EQ(0, std::memcmp(b.shading, g.shading, std::size_t(side) * side * 3));
        // The reloaded folder lists one type, so larger tile bytes are lowered to 0 in memory. The
        // file on disk still has the original bytes, which is why it is read separately below.
        EXPECT_EQ(b.tile_map[0], 0);  // one tile type in the reloaded folder
        EXPECT_EQ(b.decals.data, nullptr);
        // A terrain without decals gets no decals file at all.
        EXPECT_FALSE(std::filesystem::exists(folders.home + "saved" + std::to_string(n) + "/decals"));
        std::string tiles = read_whole_file(folders.home + "saved" + std::to_string(n) + "/tilemap");
        EXPECT_EQ(tiles, std::string(reinterpret_cast<const char*>(g.tile_map), std::size_t(1) << (2 * n)));
    }
}

TEST(terrain_files, FlatTerrainSavesEqualLimitsAndZeroSamples) {
    track_files files(1);
    // Equal limits leave no range to scale by. Whatever the samples are, the heights come out as
    // 4.25, and the saver has to write zeros instead of dividing by the empty range.
    files.files["terrain.hf"] = header_text(1, 1.0f, 4.25f, 4.25f, ":") + inline_samples(5);
    auto l = load(files);
    ASSERT_EQ(l->result, 1);
    auto back = save_and_reload(*l->ground, "saved-flat");
    ASSERT_EQ(back->result, 1);
    EXPECT_EQ(read_whole_file(folders.home + "saved-flat/terrain.hf"), "1 1.000000 4.250000 4.250000\n");
    std::uint16_t* samples = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(read_png_gray16((folders.home + "saved-flat/terrain.png").c_str(), samples, w, h), 1);
    EXPECT_EQ(std::vector<std::uint16_t>(samples, samples + w * h), std::vector<std::uint16_t>(25, 0));
    // read_png_gray16 hands over a buffer that the caller has to release.
    free_memory(samples);
    for (int k = 0; k < 25; ++k) ASSERT_EQ(back->ground->heights[k], 4.25f);
}

// A save writes every file beside its target ("<name>.saving") and puts
// them in place only when all are written: a file that cannot be created or
// written (here a folder in the way) fails the save with a message and
// leaves the previous files as they were, so a reload gives the previous
// heights, not the old samples under a new height range.
TEST(terrain_files, FailedSavesLeaveThePreviousFiles) {
    struct blocked_case {
        const char* file;
        const char* message;
    };
    const std::vector<std::string> saved = {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap"};
    int serial = 0;
    // The cases block different files in the set, so a failure may come when some of the others
    // have already been written beside their targets.
    for (blocked_case c : {blocked_case{"terrain.hf", "Can't open 'terrain.hf'"},
                           blocked_case{"terrain.png", "Can't write 'terrain.png'"},
                           blocked_case{"shading.ppm", "Can't open 'shading.ppm'"},
                           blocked_case{"tilemap", "Can't open 'tilemap'"}}) {
        SCOPED_TRACE(c.file);
        auto l = load(track_files(1));
        ASSERT_EQ(l->result, 1);
        terrain& g = *l->ground;
        std::string name = "blocked" + std::to_string(serial++);
        auto first = save_and_reload(g, name);
        ASSERT_EQ(first->result, 1);
        std::map<std::string, std::string> before;
        // Contents after a good save, to compare with what is there once the blocked save has
        // failed.
        for (const std::string& file : saved) before[file] = read_whole_file(folders.home + name + "/" + file);

        // Both changes would show up in the files if part of the failed save got through: the
        // first in the header and samples, the second in the tile map.
        g.heights[0] = -500.0f;  // a new height range
        g.tile_map[0] = 3;
        std::string in_the_way = folders.home + name + "/" + c.file + ".saving";
        // A folder with the temporary file's name stops the saver from creating that file.
        std::filesystem::create_directories(in_the_way);
        std::vector<char> dir(name.begin(), name.end());
        dir.push_back('\0');
        track_dir = dir.data();
        int mark = message_ring_next;
        EXPECT_EQ(save_terrain(g), 0);
        track_dir = nullptr;
        std::vector<std::string> messages = messages_since(mark);
        EXPECT_NE(std::find(messages.begin(), messages.end(), c.message), messages.end());
        // Must go before the loop below, which expects no ".saving" entry to be left and would
        // otherwise find this folder.
        std::filesystem::remove(in_the_way);
        for (const std::string& file : saved) {
            EXPECT_EQ(read_whole_file(folders.home + name + "/" + file), before[file]) << file;
            EXPECT_FALSE(std::filesystem::exists(folders.home + name + "/" + file + ".saving")) << file;
        }
        auto back = load("@" + name);
        ASSERT_EQ(back->result, 1);
        // Compared with the first reload and not with g, which has been changed. Both loads read
        // the same stored samples, so the heights match to the bit.
        EXPECT_EQ(0, std::memcmp(back->ground->heights, first->ground->heights, 25 * sizeof(float)));
    }
}

// A decal whose texture does not load is skipped and the next line is read;
// the saver writes the kept ones back.
TEST(terrain_files, DecalsWithoutTexturesAreSkipped) {
    track_files files(1);
    std::string mark = ppm(2, 2, 9);
    files.files["mark.ppm"] = mark;
    std::string folder = files.write();
    auto decals = [](const std::string& track) {
        // Four lines: a texture that does not exist, a good decal, a line that cannot be parsed,
        // and another good decal. A missing texture skips one line, but the broken line ends the
        // reading, so the last decal is not loaded and the count is 1.
        return "[ 1 2 ] 0.5 3 4 " + track + "/none.ppm\n[1.5 2.5] 0 2 1 " + track + "/mark.ppm\n[ 7 ] broken line\n[ 3 3 ] 0 1 1 " +
               track + "/mark.ppm\n";
    };
    // Written after the other files because the lines contain the folder's name.
    write_whole_file(folders.data + folder.substr(1) + "/decals", decals(folder));
    add_fuzz_seed("decals", decals("@track"));  // the fuzz target's track folder
    auto l = load(folder);
    ASSERT_EQ(l->result, 1);
    const terrain& g = *l->ground;
    ASSERT_EQ(g.decals.count, 1);
    const decal& d = g.decals[0];
    EXPECT_EQ(d.x, 1.5f);
    EXPECT_EQ(d.z, 2.5f);
    // After the position come angle, size and aspect. The kept line has 0, 2 and 1, and an angle
    // of 0 gives a cosine of 1.
    EXPECT_EQ(d.size, 2.0f);
    EXPECT_EQ(d.aspect, 1.0f);
    EXPECT_EQ(d.cos_angle, 1.0f);
    EXPECT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, 2);
    // Adds up the entries in the grid cells to show that the decal was entered in at least one of
    // them.
    int listed = 0;
    for (const auto& row : g.decal_grid)
        for (const auto& cell : row) listed += cell.count;
    EXPECT_GT(listed, 0);

    char dir[] = "saved-decals";
    std::filesystem::create_directories(folders.home + dir);
    track_dir = dir;
    ASSERT_EQ(save_terrain(*l->ground), 1);
    track_dir = nullptr;
    // The saver writes its own layout, six decimals and no spaces inside the brackets, whatever
    // the spacing of the line it was read from.
    EXPECT_EQ(read_whole_file(folders.home + "saved-decals/decals"),
              "[1.500000 2.500000] 0.000000 2.000000 1.000000 " + folder + "/mark.ppm\n");
}

// Decal texture names are data names: one without "@" names game data and
// is saved back with it; absolute and "../" names are refused and their
// decals skipped.
TEST(terrain_files, DecalNamesAreDataNames) {
    track_files files(1);
    files.files["mark.ppm"] = ppm(2, 2, 9);
    std::string folder = files.write();
    // The file exists and holds a good image, so the absolute name is the reason its decal is
    // dropped, not a failed read.
    const std::string outside = make_scratch_dir("decal-names-outside") + "/outside.ppm";
    write_whole_file(outside, ppm(2, 2, 9));
    write_whole_file(folders.data + folder.substr(1) + "/decals",
                     "[ 1 1 ] 0 1 1 " + outside + "\n[ 2 2 ] 0 1 1 ../outside.ppm\n[ 3 3 ] 0 1 1 " + folder.substr(1) +
                         "/mark.ppm\n");
    auto l = load(folder);
    ASSERT_EQ(l->result, 1);
    ASSERT_EQ(l->ground->decals.count, 1);
    // The x value tells which of the three lines survived.
    EXPECT_EQ(l->ground->decals[0].x, 3.0f);
    // The line named the texture without "@", and the loaded image carries the name with it.
    EXPECT_STREQ(get_image_name(l->ground->decals[0].pixels), (folder + "/mark.ppm").c_str());
    int refused = 0;
    // rfind with position 0 tests for a prefix, so the rest of the message may vary. One refusal
    // is expected for the absolute name and one for the "../" name.
    for (const std::string& line : l->messages) refused += line.rfind("Refused file name \"", 0) == 0;
    EXPECT_EQ(refused, 2);
}

}  // namespace
