// Part loading by skin on the test driver, over the default data set and
// skins written by the tests: a complete skin with its own models, skins
// that fall back to the definition's, the plate colours from the skin's
// tags, the number, refused skin names, the material maps, and every
// definition loading its parts from the generated data alone.
#include "core/fonts.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/globals.h"
#include "kevo/kevo.h"
#include "sim/bike_parts.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "support/texture_fixtures.h"
#include "tools/default_data.h"
#include "tools/png_encoder.h"
#include "tools/zq_writer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Initialised before any test runs, so the suite's setup and all the write helpers share one
// scratch data folder.
const scratch_search_folders folders = use_scratch_search_folders("bike-parts-gl");

// Names are appended straight to the folder, without the leading @ that the game's names carry.
// Parent folders are created first, so the caller can open the path for writing at once.
std::string data_path(const std::string& name) {
    const std::string path = folders.data + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
}

// A small skin, optionally with text tags.
void write_skin(const std::string& name, const std::string& text = {}) {
    // Sixteen texels of three bytes, all 200. The tests compare texture names rather than these
    // pixels; what matters in the file is its name and the text stored with it.
    const std::vector<unsigned char> pixels(4 * 4 * 3, 200);
    write_whole_file(data_path(name), encode_png(4, 4, 3, pixels, text));
}

// Saves the smallest useful model, a single triangle. The ASSERT needs a function returning void
// and leaves only this helper, not the test that called it.
void write_model(const std::string& name) {
    const zq_vertex corners[3] = {{{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}}};
    const int triangle[3] = {0, 1, 2};
    const zq_mesh_source mesh{32.0f, 1.0f, {1, 1, 1}, corners, {}, triangle};
    ASSERT_EQ(save_zq_model(data_path(name).c_str(), {1, 0, "none", {&mesh, 1}}), 1);
}

// Each of the bike group's part models of vr125 in the skin's variant.
void write_bike_variants(const std::string& segment, const std::string& except = {}) {
    // Leaving out one part gives a skin that is complete but for that file: with 'dots' and
    // 'side_plates', five files are written, from vr125_frame-dots.zq to vr125_swingarm-dots.zq.
    // The empty default matches no part, so all six are written.
    for (const char* part : {"frame", "side_plates", "fork_upper", "front_plate", "fork_lower", "swingarm"})
        if (part != except) write_model(std::string("vr125_") + part + "-" + segment + ".zq");
}

// A missing model turns into readable text, so that a failed comparison prints a name instead of
// building a string from a null pointer.
std::string model_name(const model* m) { return m ? get_model_name(*m) : "<null>"; }
// Texture 0 means none and is not looked up. An id for which no name is found reads the same.
std::string texture_name(unsigned int id) {
    const char* name = id ? get_texture_name(id) : nullptr;
    return name ? name : "<none>";
}

// Frees only what belongs to one bike: its copies of the collision shapes and the number texture
// drawn for it. Models and the other textures belong to the caches, which TearDown purges.
void release_parts(bike_parts& parts) {
    for (collision_shape* shape : {parts.frame_shape, parts.fork_upper_shape, parts.fork_lower_shape, parts.swingarm_shape,
                                   parts.rider_shape, parts.front_wheel_shape, parts.rear_wheel_shape})
        free_memory(shape);
    // Needs the window's GL context, so it has to run before the window is closed.
    if (parts.number_texture) glDeleteTextures(1, &parts.number_texture);
}

const bike_info& vr125() { return *find_bike_info("vr125"); }

// The data files are written once for the suite, while each test gets its own window, empty parts
// and a fresh mark in the message ring.
struct parts_fixture : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(write_default_data(folders.data));
        // The middle piece of a skin's name picks the models: 'vr125-flames-red.png' goes with
        // vr125_frame-flames.zq and its siblings. The last piece appears in no model name, so
        // several skins can share one set of models.
        write_skin("vr125-flames-red.png");
        write_bike_variants("flames");
        write_skin("wheels-gold-x.png");
        write_model("front_wheel-gold.zq");
        write_model("rear_wheel-gold.zq");
        // Only the upper fork exists for this skin, so the rest of its group is missing.
        write_skin("vr125-stripes-blue.png");
        write_model("vr125_fork_upper-stripes.zq");
        write_skin("vr125-dots-x.png");
        write_bike_variants("dots", "side_plates");
        // Written without a matching rider_body-red.zq, to make the body group incomplete.
        write_skin("rider_body-red-x.png");
        // The helmet skin's own prefix is not used for its model: 'helmet-chrome-x.png' goes with
        // rider_head-chrome.zq.
        write_skin("helmet-chrome-x.png");
        write_model("rider_head-chrome.zq");
    }

    kevo_window* window = nullptr;
    bike_parts parts{};
    int mark = 0;
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        // Every test starts with shaders off; only the material map test turns them on, around its
        // load.
        shaders_active = 0;
        // Taken after the window is open, so that messages from opening it are not counted against
        // the load.
        mark = message_ring_next;
    }
    // The caches hold names of the window's textures and display lists.
    void TearDown() override {
        // The order matters: the number texture and the cached textures and display lists are
        // deleted while their context still exists, and the window goes last. A cache left full
        // would hand the next test names from a window that is gone.
        release_parts(parts);
        purge_textures(1);
        purge_models(1);
        close_test_gl_window(window);
    }
};

TEST_F(parts_fixture, ACompleteSkinBringsItsOwnModels) {
    // The skins are passed in the order body, head, bike, wheels, followed by the number. A null
    // skin means the definition's own.
    load_bike_parts(parts, vr125(), nullptr, nullptr, "@vr125-flames-red.png", "@wheels-gold-x.png", "12");
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
    EXPECT_EQ(texture_name(parts.bike_texture), "@vr125-flames-red.png");
    EXPECT_EQ(model_name(parts.frame_model), "@vr125_frame-flames.zq");
    EXPECT_EQ(model_name(parts.side_plates_model), "@vr125_side_plates-flames.zq");
    EXPECT_EQ(model_name(parts.fork_upper_model), "@vr125_fork_upper-flames.zq");
    EXPECT_EQ(model_name(parts.front_plate_model), "@vr125_front_plate-flames.zq");
    EXPECT_EQ(model_name(parts.fork_lower_model), "@vr125_fork_lower-flames.zq");
    EXPECT_EQ(model_name(parts.swingarm_model), "@vr125_swingarm-flames.zq");
    EXPECT_EQ(texture_name(parts.wheels_texture), "@wheels-gold-x.png");
    EXPECT_EQ(model_name(parts.front_wheel_model), "@front_wheel-gold.zq");
    EXPECT_EQ(model_name(parts.rear_wheel_model), "@rear_wheel-gold.zq");
    // No skin chosen: the definition's own.
    EXPECT_EQ(texture_name(parts.body_texture), "@rider_body.png");
    EXPECT_EQ(model_name(parts.body_model), "@rider_body.zq");
    EXPECT_EQ(model_name(parts.body_fp_model), "@rider_body_fp.zq");
    EXPECT_EQ(model_name(parts.rider_plate_model), "@rider_plate.zq");
    EXPECT_EQ(texture_name(parts.head_texture), "@rider_head.png");
    EXPECT_EQ(model_name(parts.head_model), "@rider_head.zq");
    // The shapes are the bike's own copies of the shared files.
    ASSERT_NE(parts.frame_shape, nullptr);
    EXPECT_STREQ(get_shape_name(parts.frame_shape), "@generic_frame.shp");
    // Compares pointers: loading the same name again must return the shared shape that this bike's
    // copy was made from.
    EXPECT_EQ(parts.frame_shape->source, load_collision_shape("@generic_frame.shp"));
    EXPECT_STREQ(get_shape_name(parts.rear_wheel_shape), "@rear_wheel.shp");
    EXPECT_STREQ(parts.number_text, "12");
    EXPECT_NE(parts.number_texture, 0u);
}

TEST_F(parts_fixture, AnIncompleteGroupFallsBackToTheDefinitionsSkin) {
    // The bike skin lacks its frame; the body skin its body; the wheel skin
    // has no texture (its plain models load); the helmet skin is complete.
    load_bike_parts(parts, vr125(), "@rider_body-red-x.png", "@helmet-chrome-x.png", "@vr125-stripes-blue.png", "@gold.png",
                    nullptr);
    // The whole list is compared, so order counts too. The upper fork is not in it because its
    // stripes model exists, and the missing @gold.png is passed over without a message.
    EXPECT_EQ(messages_since(mark), (std::vector<std::string>{
                                        "Warning: Can't load @vr125_frame-stripes.zq",
                                        "Warning: Can't load @vr125_side_plates-stripes.zq",
                                        "Warning: Can't load @vr125_front_plate-stripes.zq",
                                        "Warning: Can't load @vr125_fork_lower-stripes.zq",
                                        "Warning: Can't load @vr125_swingarm-stripes.zq",
                                        "Warning: Can't load @rider_body-red.zq",
                                    }));
    EXPECT_EQ(texture_name(parts.bike_texture), "@vr125.png");
    EXPECT_EQ(model_name(parts.frame_model), "@vr125_frame.zq");
    EXPECT_EQ(model_name(parts.fork_upper_model), "@vr125_fork_upper.zq");  // the whole group starts again
    EXPECT_EQ(model_name(parts.swingarm_model), "@vr125_swingarm.zq");
    // '@gold.png' has no pieces between dashes to name a variant, so the plain wheel models go
    // with the default texture.
    EXPECT_EQ(texture_name(parts.wheels_texture), "@wheels.png");
    EXPECT_EQ(model_name(parts.front_wheel_model), "@front_wheel.zq");
    EXPECT_EQ(texture_name(parts.body_texture), "@rider_body.png");
    EXPECT_EQ(model_name(parts.body_model), "@rider_body.zq");
    EXPECT_EQ(model_name(parts.rider_plate_model), "@rider_plate.zq");
    // Each group falls back on its own: the body has returned to the default while the helmet
    // keeps its skin and model.
    EXPECT_EQ(texture_name(parts.head_texture), "@helmet-chrome-x.png");
    EXPECT_EQ(model_name(parts.head_model), "@rider_head-chrome.zq");
    EXPECT_STREQ(parts.number_text, "");
}

// All the flames models exist, but the texture does not, and that alone sends the whole group back
// to the definition's skin. As with the wheels above, no message is written for it.
TEST_F(parts_fixture, AMissingSkinTextureFallsBackEvenWithItsModels) {
    load_bike_parts(parts, vr125(), nullptr, nullptr, "@vr125-flames-gone.png", nullptr, nullptr);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
    EXPECT_EQ(texture_name(parts.bike_texture), "@vr125.png");
    EXPECT_EQ(model_name(parts.frame_model), "@vr125_frame.zq");
    EXPECT_EQ(model_name(parts.fork_lower_model), "@vr125_fork_lower.zq");
}

// Side plates are optional, unlike the frame: without them the skin is kept, a warning is written
// and the handle stays null. Code that uses side_plates_model has to allow for that.
TEST_F(parts_fixture, AMissingPlateVariantStaysMissing) {
    load_bike_parts(parts, vr125(), nullptr, nullptr, "@vr125-dots-x.png", nullptr, nullptr);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Warning: Can't load @vr125_side_plates-dots.zq"});
    EXPECT_EQ(texture_name(parts.bike_texture), "@vr125-dots-x.png");
    EXPECT_EQ(model_name(parts.frame_model), "@vr125_frame-dots.zq");
    EXPECT_EQ(parts.side_plates_model, nullptr);
}

// One name is an absolute path and the other climbs out with '..'. Each is refused with a message
// of its own, and its group then loads the definition's skin as if none had been chosen.
TEST_F(parts_fixture, SkinNamesOutsideTheGameFoldersAreRefused) {
    load_bike_parts(parts, vr125(), "/etc/rider_body-red-x.png", nullptr, "@../vr125-flames-red.png", nullptr, nullptr);
    std::vector<std::string> lines = messages_since(mark);
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 can match only at the very start, so this asks whether the line begins
    // with the text.
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("Refused file name", 0), 0u) << line;
    EXPECT_EQ(texture_name(parts.bike_texture), "@vr125.png");
    EXPECT_EQ(model_name(parts.frame_model), "@vr125_frame.zq");
    EXPECT_EQ(texture_name(parts.body_texture), "@rider_body.png");
}

// Of nine characters the last two are dropped; a number that is too long is shortened rather than
// rejected.
TEST_F(parts_fixture, TheNumberKeepsItsFirstSevenCharacters) {
    load_bike_parts(parts, vr125(), nullptr, nullptr, nullptr, nullptr, "123456789");
    EXPECT_STREQ(parts.number_text, "1234567");
}

// The plate texture is clear but for the digits: the background colour sits
// in the clear texels, the foreground in the solid ones.
TEST_F(parts_fixture, PlateColoursComeFromTheBikeSkinsTags) {
    // The digits' glyphs have to be loaded first, or the plate would have no solid texels to read
    // the foreground from.
    load_font(numbers_font, "@numbers.png", "0123456789");
    // Each component is held to 0 to 1 and scaled to 255, dropping the fraction: 2 gives 255, 0.5
    // gives 127 and -1 gives 0. NaN counts as 0. A tag with only two components is ignored, which
    // leaves the white background, and other tags or spaces between do no harm. Without tags the
    // plate is black on white.
    struct {
        const char* text;
        std::array<int, 3> background, foreground;
    } cases[] = {
        {"", {255, 255, 255}, {0, 0, 0}},
        {"[numberbackground:2,0.5,-1]", {255, 127, 0}, {0, 0, 0}},
        {"[compress][numberforeground:0.2,0.4,0.6] [numberbackground:0.5,0.5]", {255, 255, 255}, {51, 102, 153}},
        {"[numberbackground:nan,1,1][numberforeground:0,0,1]", {0, 255, 255}, {0, 0, 255}},
    };
    // Gives every case a file name of its own, so that the texture cache cannot answer with the
    // skin of an earlier case.
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string skin = "plates" + std::to_string(k++) + ".png";
        write_skin(skin, c.text);
        load_bike_parts(parts, vr125(), nullptr, nullptr, ("@" + skin).c_str(), nullptr, "8");
        // If the skin had fallen back to the default, the colours below would come from another
        // file's tags, so the case stops here.
        ASSERT_EQ(texture_name(parts.bike_texture), "@" + skin);
        const texture_level plate = read_texture_level(parts.number_texture, 0);
        ASSERT_EQ(plate.width, number_texture_size);
        ASSERT_EQ(plate.height, number_texture_size);
        // Takes a texel's index, not a byte offset: each texel is four bytes, of which the first
        // three are the colour and the fourth is the alpha.
        auto colour = [&](size_t texel) {
            return std::array<int, 3>{plate.rgba[texel * 4], plate.rgba[texel * 4 + 1], plate.rgba[texel * 4 + 2]};
        };
        // Row 4, column 4 of the plate, counted as one index.
        const size_t clear = 4 * number_texture_size + 4;  // near a corner, inside the faded edge
        EXPECT_EQ(plate.rgba[clear * 4 + 3], 0);
        EXPECT_EQ(colour(clear), c.background);
        // Looks for the first fully opaque texel, passing over digit edges whose alpha is below
        // 255. If there is none, it ends at the texel count, which the check below turns into a
        // failure.
        size_t solid = 0;
        while (solid < plate.rgba.size() / 4 && plate.rgba[solid * 4 + 3] != 255) ++solid;
        ASSERT_LT(solid, plate.rgba.size() / 4) << "no digit drawn";
        EXPECT_EQ(colour(solid), c.foreground);
        // Each round loads a new set of parts. Clearing the handles after the release keeps the
        // next release, here or in TearDown, from freeing them twice.
        release_parts(parts);
        parts = {};
    }
    // numbers_font is global, so its pixels are freed here and the pointer cleared; later tests
    // must not find an address that is no longer valid.
    free_memory(numbers_font.pixels);
    numbers_font.pixels = nullptr;
}

// One file is written for each place a map may be found: the skin's full name plus _norm, the name
// without its last piece plus _spec, and, for the helmet, the default prefix rider_head with the
// skin's middle piece.
TEST_F(parts_fixture, MaterialMapsAreFoundBesideTheSkinItsPrefixOrTheDefaultsPrefix) {
    write_skin("vr125-flames-red_norm.png");
    write_skin("vr125-flames_spec.png");
    write_skin("rider_head-chrome_norm.png");
    shaders_active = 1;
    load_bike_parts(parts, vr125(), nullptr, "@helmet-chrome-x.png", "@vr125-flames-red.png", nullptr, nullptr);
    shaders_active = 0;
    EXPECT_EQ(texture_name(parts.bike_normal_map), "@vr125-flames-red_norm.png");
    EXPECT_EQ(texture_name(parts.bike_specular_map), "@vr125-flames_spec.png");
    EXPECT_EQ(texture_name(parts.head_normal_map), "@rider_head-chrome_norm.png");
    // No file matches under any of the three names, so the map stays 0. The wheels and body below
    // were given no skin and have no maps either.
    EXPECT_EQ(parts.head_specular_map, 0u);
    EXPECT_EQ(parts.wheels_normal_map, 0u);
    EXPECT_EQ(parts.body_specular_map, 0u);
}

// Over the generated data alone, every definition gets every part, and
// nothing is reported missing.
TEST(DefaultBikeParts, EveryDefinitionLoadsAllItsParts) {
    // Runs in a child process because it points the search folders at another data set; the
    // fixture's folders in this process stay as they are. The child's findings come back as text.
    std::string result = text_from_child([] {
        scratch_search_folders own = use_scratch_search_folders("bike-parts-default");
        if (!write_default_data(own.data)) return std::string("not written");
        purge_textures(1);  // whatever this process loaded before belongs to another data set
        purge_models(1);
        kevo_window* window = open_test_gl_window(64, 64);
        if (!window) return std::string("no window");
        load_fonts();
        // Taken once the fonts are loaded, so only messages from loading the parts are reported.
        const int mark = message_ring_next;
        std::string out;
        for (const bike_info* info : bike_info_list) {
            if (!info) break;
            bike_parts parts{};
            load_bike_parts(parts, *info, nullptr, nullptr, nullptr, nullptr, "7");
            // Nineteen models and shapes, to which the loop below adds five textures. The material
            // maps are not counted.
            const void* handles[] = {parts.frame_model,      parts.frame_shape,       parts.fork_upper_model, parts.fork_upper_shape,
                                     parts.fork_lower_model, parts.fork_lower_shape,  parts.swingarm_model,   parts.swingarm_shape,
                                     parts.front_wheel_model, parts.front_wheel_shape, parts.rear_wheel_model, parts.rear_wheel_shape,
                                     parts.head_model,       parts.body_model,        parts.body_fp_model,    parts.rider_shape,
                                     parts.side_plates_model, parts.front_plate_model, parts.rider_plate_model};
            int missing = 0;
            for (const void* handle : handles) missing += handle ? 0 : 1;
            for (unsigned int id : {parts.bike_texture, parts.wheels_texture, parts.head_texture, parts.body_texture, parts.number_texture})
                missing += id ? 0 : 1;
            if (missing) out += std::string(info->name) + " misses " + std::to_string(missing) + "; ";
            // Catches a bike that has every part but was given another skin than the one its
            // definition names.
            if (texture_name(parts.bike_texture) != info->parts.bike_skin) out += std::string(info->name) + " has another skin; ";
            release_parts(parts);
        }
        for (const std::string& line : messages_since(mark)) out += line + "; ";
        close_test_gl_window(window);
        // Success is spelled out as 'all', so a child that ends without returning anything cannot
        // pass for one that found no faults.
        return out.empty() ? std::string("all") : out;
    });
    EXPECT_EQ(result, "all");
}

}  // namespace
