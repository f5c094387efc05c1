// The texture and image caches on the test driver: hits by name, the
// generations and purges, LINK files (chains, loops, refused names),
// ANIM1 animations following the ticks, the name parts and info tags, and
// the CPU image cache.
#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/messages.h"
#include "core/textures.h"
#include "game/globals.h"
#include "kevo/kevo.h"
#include "support/gl_window.h"
#include "support/images.h"
#include "support/support.h"
#include "support/texture_fixtures.h"

#include <gtest/gtest.h>

#include <climits>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Set up during static initialisation, before any test runs, because data_path builds every file
// name from it.
const scratch_search_folders folders = use_scratch_search_folders("texture-cache");

const unsigned char red[4] = {255, 0, 0, 255};
const unsigned char green[4] = {0, 255, 0, 255};
const unsigned char blue[4] = {0, 0, 255, 255};
const unsigned char white[4] = {255, 255, 255, 255};

// A file of the data folder, its parent folders made.
std::string data_path(const std::string& name) {
    // The name is appended without a separator, so the folder text must already end in one.
    const std::string path = folders.data + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
}

void write_data(const std::string& name, const std::string& bytes) {
    write_whole_file(data_path(name), bytes);
}

void write_white() {
    write_png_file(data_path("colors/white.png"), solid_texels(2, 2, 3, white), 2, 2, 3);
}

// The bytes of a Z7 file of one colour.
std::string z7_bytes(int w, int h, const unsigned char (&rgba)[4]) {
    const std::string path = data_path("scratch.z7");
    write_predictive_file(path, solid_texels(w, h, 4, rgba), w, h, 4);
    return read_whole_file(path);
}

// The tests store these bytes under names ending in .png. That works because the loader recognises
// a format by its content and not by the extension.
void write_z7(const std::string& name, int w, int h, const unsigned char (&rgba)[4]) {
    write_data(name, z7_bytes(w, h, rgba));
}

// Samples only the first texel, which is enough for images of one colour. A level without texels
// gives an empty vector, so the comparison fails instead of reading past the end.
std::vector<unsigned char> colour_of(GLuint id, int level = 0) {
    const texture_level texels = read_texture_level(id, level);
    if (texels.rgba.size() < 4) return {};
    return {texels.rgba.begin(), texels.rgba.begin() + 4};
}

std::vector<unsigned char> rgba(const unsigned char (&c)[4]) {
    return {c, c + 4};
}

int width_of(GLuint id) {
    return read_texture_level(id, 0).width;
}

// Every test starts from the same global settings and empty caches. Tests change these globals
// freely and rely on SetUp to put them back.
struct cache_fixture : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        // Textures loaded in generation 0 survive purge_textures(0), so a test about purging has
        // to move to another generation first.
        texture_generation = 0;
        texture_memory = 0;
        texture_detail = 0;
        // Mode 1 compresses only images whose info file asks for it; 0 turns compression off and 2
        // applies it to PNG files without a tag too.
        texture_compress_mode = 1;
        debug_level = 0;
        // Rewritten for each test because the link loop test replaces this file with a link to
        // itself.
        write_white();
    }
    void TearDown() override {
        // Purging deletes GL textures, so it has to come before the window and its context are
        // closed. The argument 1 includes generation 0, which leaves nothing for the next test to
        // hit.
        purge_textures(1);
        close_test_gl_window(window);
    }
};

// ---- Names and hits ------------------------------------------------------------

TEST_F(cache_fixture, ANameLoadsOnceAndAnyCaseFindsIt) {
    write_z7("cache/a.png", 4, 4, red);
    const GLuint id = load_texture("@cache/a.png");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(colour_of(id), rgba(red));
    EXPECT_EQ(load_texture("@cache/a.png"), id);
    EXPECT_EQ(texture_cache.count, 1);

    // Lookup ignores case but warns when the spelling differs. The entry keeps the name it was
    // first loaded under, as get_texture_name shows below.
    EXPECT_EQ(load_texture("@cache/A.PNG"), id);
    EXPECT_EQ(last_message(), "Warning: case mismatch on '@cache/A.PNG'");
    EXPECT_EQ(texture_cache.count, 1);

    EXPECT_STREQ(get_texture_name(id), "@cache/a.png");
    EXPECT_EQ(get_texture_info(id), nullptr);
    EXPECT_EQ(get_texture_name(id + 1000), nullptr);
}

TEST_F(cache_fixture, MissingTexturesAreSilentUnlessDebugging) {
    const std::string before = last_message();
    EXPECT_EQ(load_texture("@cache/missing.png"), 0u);
    EXPECT_EQ(last_message(), before);
    debug_level = 1;
    EXPECT_EQ(load_texture("@cache/missing.png"), 0u);
    EXPECT_EQ(last_message(), "Can't open texture \"@cache/missing.png\"");
    // A file of nothing but white space and one of an unknown format both fail. Failures add no
    // cache entry, so the count is still 0 at the end.
    write_data("cache/empty.png", "   \n");
    EXPECT_EQ(load_texture("@cache/empty.png"), 0u);
    write_data("cache/junk.png", "GIF89a junk");
    EXPECT_EQ(load_texture("@cache/junk.png"), 0u);
    EXPECT_EQ(texture_cache.count, 0);
}

TEST_F(cache_fixture, RawImagesWithoutTexelsAreRefused) {
    // Each header has a zero width or height. Both load_texture and load_image must refuse it,
    // since they fill separate caches.
    for (const char* content : {"Z7\n42 0\n", "Z6\n0 3\n", "P6\n0 5\n255\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(content)));
        write_data("cache/empty-image.png", content);
        add_fuzz_seed("texture_files", content);
        EXPECT_EQ(load_texture("@cache/empty-image.png"), 0u);
        unsigned char* pixels = nullptr;
        int w = -1, h = -1;
        EXPECT_EQ(load_image("@cache/empty-image.png", pixels, w, h), 0);
    }
    // The animation header is valid here, so the refusal comes from its only frame and the message
    // names frame 0.
    write_data("cache/empty-frame.seq", "ANIM1 1 1 8 0\n0\nZ7\n4 0\n");
    EXPECT_EQ(load_texture("@cache/empty-frame.seq"), 0u);
    EXPECT_EQ(last_message(), "Error reading .seq frame 0");
    EXPECT_EQ(texture_cache.count, 0);
    EXPECT_EQ(image_cache.count, 0);
}

// preload_images may fill the image cache ahead of time, but it must stay silent and leave every
// failure for load_image to report when the name is really asked for.
TEST_F(cache_fixture, PreloadedImagesAreThoseLoadImageReadsAndOnlyItSpeaks) {
    const std::vector<unsigned char> texels = pattern_pixels(64, 32, 3);
    write_png_file(data_path("cache/pre-a.png"), texels, 64, 32, 3);
    write_png_file(data_path("cache/pre-b.png"), pattern_pixels(128, 128, 3), 128, 128, 3);
    write_data("cache/pre-bad.png", "P6\n0 5\n255\n");
    // 300 bytes keep the start of the PNG and lose the rest, so the failure comes from a file that
    // ends early.
    write_data("cache/pre-cut.png", read_whole_file(data_path("cache/pre-b.png")).substr(0, 300));
    // What load_image reads by itself, to compare with.
    unsigned char* alone = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(load_image("@cache/pre-a.png", alone, w, h), 1);
    // Copies the pixels because the cache owns them and the purge on the next line drops them.
    // Only level 0 is kept, w * h texels of 4 bytes.
    const std::vector<unsigned char> expected(alone, alone + std::size_t(w) * h * 4);
    purge_textures(1);
    ASSERT_EQ(image_cache.count, 0);

    const int mark = message_ring_next;
    // One good name appears twice to show that duplicates give one entry. The others are an image
    // without texels, a cut file, one that does not exist and one outside the data folder.
    const char* names[] = {"@cache/pre-a.png", "@cache/pre-b.png", "@cache/pre-a.png", "@cache/pre-bad.png",
                           "@cache/pre-cut.png", "@cache/pre-missing.png", "@../outside.png"};
    preload_images(names);
    EXPECT_TRUE(messages_since(mark).empty()) << "only load_image reports";
    EXPECT_EQ(image_cache.count, 2) << "each good image once, the bad ones left alone";
    unsigned char* pixels = nullptr;
    ASSERT_EQ(load_image("@cache/pre-a.png", pixels, w, h), 1);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_TRUE(std::vector<unsigned char>(pixels, pixels + std::size_t(w) * h * 4) == expected);
    EXPECT_EQ(image_cache.count, 2) << "a hit";
    EXPECT_EQ(load_image("@cache/pre-bad.png", pixels, w, h), 0);
    EXPECT_EQ(load_image("@cache/pre-cut.png", pixels, w, h), 0);
    EXPECT_EQ(load_image("@../outside.png", pixels, w, h), 0);
    const std::vector<std::string> said = messages_since(mark);
    // Three loads fail but only two lines appear, because the image without texels is refused
    // silently.
    ASSERT_EQ(said.size(), 2u) << "each bad image reported once, by load_image: " << testing::PrintToString(said);
    EXPECT_EQ(said[0], "Error in PNG '@cache/pre-cut.png': file ends early");
    EXPECT_EQ(said[1].rfind("Refused file name \"", 0), 0u) << said[1];
}

TEST_F(cache_fixture, TheFirstLoadDecidesTheDrops) {
    write_png_file(data_path("cache/big.png"), pattern_pixels(256, 256, 3), 256, 256, 3);
    write_png_file(data_path("cache/sharp.png"), pattern_pixels(256, 256, 3), 256, 256, 3);
    // Each step of detail drops one level, so a 256 wide image is kept at 128.
    texture_detail = 1;
    const GLuint big = load_texture("@cache/big.png");
    EXPECT_EQ(width_of(big), 128);
    // The name without its "!" is already cached, so this is a hit. The texture stays at 128
    // instead of being loaded again at full size.
    EXPECT_EQ(load_texture("!@cache/big.png"), big);
    // "!" turns the requested drop off and is no part of the key.
    const GLuint sharp = load_texture("!@cache/sharp.png");
    EXPECT_EQ(width_of(sharp), 256);
    EXPECT_EQ(load_texture("@cache/sharp.png"), sharp);
    EXPECT_STREQ(get_texture_name(sharp), "@cache/sharp.png");
}

TEST_F(cache_fixture, OddSizedPngIsResampledWithAWarning) {
    write_png_file(data_path("cache/odd.png"), pattern_pixels(300, 200, 3), 300, 200, 3);
    const GLuint id = load_texture("@cache/odd.png");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(last_message(), "Warning: Non power of 2 texture '@cache/odd.png'");
    const texture_level level0 = read_texture_level(id, 0);
    // Sides go down to a power of two, not to the nearest one: 300 becomes 256, and 200 becomes
    // 128 although 256 is closer.
    EXPECT_EQ(level0.width, 256);
    EXPECT_EQ(level0.height, 128);
}

TEST_F(cache_fixture, NamePartsChooseTheWrap) {
    struct {
        const char* name;
        GLint wrap_s, wrap_t;
    } cases[] = {
        {"cache/plain.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
        {"cache/fence-repeat.png", GL_REPEAT, GL_REPEAT},
        {"cache/rail-hrepeat.png", GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"cache/pole-vrepeat.png", GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"cache/no-repeat-here.png", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},  // "-repeat" must end in "."
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // All cases hold the same image, so only the file name can change the wrap modes.
        write_z7(k.name, 4, 4, blue);
        const GLuint id = load_texture(("@" + std::string(k.name)).c_str());
        // 0 is not a valid wrap mode, so a query that fails to write its result cannot pass by
        // accident.
        GLint s = 0, t = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(s, k.wrap_s);
        EXPECT_EQ(t, k.wrap_t);
    }
}

TEST_F(cache_fixture, CompressTagAndModeDecideCompression) {
    ASSERT_GT(gl_major_version, 1);
    {
        // A driver may keep a generic compressed request uncompressed.
        const texel_bytes probe = with_chain(pattern_pixels(16, 16, 3), 16, 16, 3);
        // Asks the driver directly, without the cache. If it stores even this request
        // uncompressed, the cases that want compression could not pass, so the whole test is
        // skipped.
        GLuint id = make_texture_ex(probe.data(), 16, 16, 3, texture_compressed);
        GLint compressed = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &id);
        if (!compressed) GTEST_SKIP() << "the driver stores generic compressed formats uncompressed";
    }
    // Each case has a file name of its own. A repeated name would hit the cache and return the
    // texture made under the earlier mode.
    struct {
        const char* name;
        bool tagged;
        int mode;
        bool want;
    } cases[] = {
        {"cache/tag-yes.png", true, 1, true},   {"cache/untagged-yes.png", false, 1, false},
        {"cache/tag-no.png", true, 0, false},   {"cache/untagged-always.png", false, 2, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        write_png_file(data_path(k.name), pattern_pixels(16, 16, 3), 16, 16, 3);
        // Tags live in a file named after the image with ".info" added. Its text is also kept with
        // the texture and comes back unchanged from get_texture_info, final newline included.
        if (k.tagged) write_data(std::string(k.name) + ".info", "[compress]\n");
        add_fuzz_seed("texture_info", "[compress]\n");
        texture_compress_mode = k.mode;
        const GLuint id = load_texture(("@" + std::string(k.name)).c_str());
        ASSERT_NE(id, 0u);
        GLint compressed = -1;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(compressed != 0, k.want);
        if (k.tagged) {
            ASSERT_NE(get_texture_info(id), nullptr);
            EXPECT_STREQ(get_texture_info(id), "[compress]\n");
        }
    }
    // Other formats are never compressed.
    write_z7("cache/raw-always.png", 16, 16, green);
    // The last case above left the mode at 2, so this Z7 image stays uncompressed even when
    // compression is asked for without a tag.
    const GLuint raw = load_texture("@cache/raw-always.png");
    GLint compressed = -1;
    glBindTexture(GL_TEXTURE_2D, raw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(compressed, GL_FALSE);
}

// ---- Generations ---------------------------------------------------------------

TEST_F(cache_fixture, NewRacesRecountWhatTheyUseAndPurgeTheRest) {
    write_z7("cache/permanent.png", 8, 8, red);
    write_z7("cache/reused.png", 8, 8, green);
    write_z7("cache/dropped.png", 8, 8, blue);
    const unsigned chain = unsigned(mipmap_chain_bytes(8, 8, 4));

    const GLuint permanent = load_texture("@cache/permanent.png");
    EXPECT_EQ(texture_memory, chain);

    // A new race raises the generation and zeroes the byte count together. The count then grows
    // only by what the current race requests.
    texture_generation = 1;
    texture_memory = 0;
    const GLuint reused = load_texture("@cache/reused.png");
    const GLuint dropped = load_texture("@cache/dropped.png");
    EXPECT_EQ(texture_memory, 2 * chain);
    // Deletes nothing: one texture belongs to generation 0 and the other two to the current
    // generation.
    purge_textures(0);
    EXPECT_EQ(texture_cache.count, 3);

    texture_generation = 2;
    texture_memory = 0;
    // A hit on a texture from an earlier race moves it to the current generation. That counts its
    // bytes once and also saves it from the purge below, so a race must request its textures
    // before purging.
    EXPECT_EQ(load_texture("@cache/reused.png"), reused);
    EXPECT_EQ(texture_memory, chain);  // counted again for the new race
    EXPECT_EQ(load_texture("@cache/reused.png"), reused);
    EXPECT_EQ(load_texture("@cache/permanent.png"), permanent);
    EXPECT_EQ(texture_memory, chain);  // neither a second request nor generation 0 counts
    purge_textures(0);
    EXPECT_EQ(texture_memory, chain);  // a purge never changes the count

    // The dropped texture was not requested in generation 2 and still carries 1, so it goes. Its
    // GL object and its name go with it.
    EXPECT_EQ(texture_cache.count, 2);
    EXPECT_TRUE(glIsTexture(permanent));
    EXPECT_TRUE(glIsTexture(reused));
    EXPECT_FALSE(glIsTexture(dropped));
    EXPECT_EQ(get_texture_name(dropped), nullptr);

    // The argument 1 deletes textures of generation 0 as well, which purge_textures(0) spared
    // twice above.
    purge_textures(1);
    EXPECT_EQ(texture_cache.count, 0);
    EXPECT_FALSE(glIsTexture(permanent));
    EXPECT_FALSE(glIsTexture(reused));
}

TEST_F(cache_fixture, PurgeReportsWhatItDeletesWhenDebugging) {
    write_z7("cache/noted.png", 2, 2, red);
    texture_generation = 3;
    const GLuint id = load_texture("@cache/noted.png");
    // The texture is from generation 3 and was not requested again, so the purge in generation 4
    // deletes it and, with debugging on, prints its id and name.
    texture_generation = 4;
    debug_level = 1;
    purge_textures(0);
    EXPECT_EQ(last_message(), "deleting tid " + std::to_string(id) + " (@cache/noted.png)");
}

// ---- LINK files -----------------------------------------------------------------

TEST_F(cache_fixture, LinksStandForTheirTarget) {
    write_z7("cache/target.png", 4, 4, green);
    write_data("cache/hop2.png", "LINK @cache/target.png");
    // The target may stand on a later line with spaces and blank lines around it, so the name has
    // to be trimmed before it is looked up.
    write_data("cache/hop1.png", "LINK\n  @cache/hop2.png  \n\n");
    add_fuzz_seed("texture_files", "LINK\n  @cache/hop2.png  \n\n");
    add_fuzz_seed("texture_files", z7_bytes(4, 4, green));
    const GLuint id = load_texture("@cache/hop1.png");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(colour_of(id), rgba(green));
    EXPECT_EQ(load_texture("@cache/target.png"), id);
    EXPECT_EQ(load_texture("@cache/hop1.png"), id);
    EXPECT_EQ(load_texture("@cache/hop2.png"), id);
    // Only the target is cached; the links resolve to it by name.
    EXPECT_EQ(texture_cache.count, 1);
    EXPECT_STREQ(get_texture_name(id), "@cache/target.png");
    // Each link records the end of its chain and not the next hop: hop1 points at the target
    // itself, although its file names hop2. Later requests therefore resolve in one step.
    ASSERT_EQ(texture_links.count, 2);
    EXPECT_STREQ(texture_links[0].target, "@cache/target.png");
    EXPECT_STREQ(texture_links[1].target, "@cache/target.png");
}

// Names in LINK and ANIM1 files are data names: without their "@" they
// still name game data, never a path from the working folder.
TEST_F(cache_fixture, NamesWithoutTheirAtAreDataNames) {
    write_z7("cache/target.png", 4, 4, green);
    write_png_file(data_path("cache/frame.png"), solid_texels(4, 4, 4, blue), 4, 4, 4);
    write_data("cache/plain-link.png", "LINK cache/target.png\n");
    write_data("cache/plain.seq", "ANIM1 1 1 8 0\n0\nPNG cache/frame.png\n");
    const GLuint linked = load_texture("@cache/plain-link.png");
    ASSERT_NE(linked, 0u);
    EXPECT_EQ(colour_of(linked), rgba(green));
    // The "@" left out in the file is added before the lookup, so the texture is cached under the
    // same key as a direct request.
    EXPECT_STREQ(get_texture_name(linked), "@cache/target.png");
    const GLuint animated = load_texture("@cache/plain.seq");
    ASSERT_NE(animated, 0u);
    EXPECT_EQ(colour_of(animated), rgba(blue));
}

TEST_F(cache_fixture, LinksThatCannotBeFollowedBecomeWhite) {
    write_data("cache/self.png", "LINK @cache/self.png\n");
    write_data("cache/dangling.png", "LINK @cache/nowhere.png\n");
    write_data("cache/ping.png", "LINK @cache/pong.png\n");
    write_data("cache/pong.png", "LINK @cache/ping.png\n");
    // Loaded first so that its id is known. Every failed link below must resolve to this one
    // texture instead of loading another copy.
    const GLuint white_id = load_texture("@colors/white.png");
    ASSERT_NE(white_id, 0u);

    EXPECT_EQ(load_texture("@cache/self.png"), white_id);
    // The first request for a link to a file that does not exist fails and returns 0. From then on
    // the name stands for the white texture, so the same call gives a different answer.
    EXPECT_EQ(load_texture("@cache/dangling.png"), 0u);
    EXPECT_EQ(load_texture("@cache/dangling.png"), white_id);
    // Neither file is an image and each names the other, so both names end up white.
    EXPECT_EQ(load_texture("@cache/ping.png"), white_id);
    EXPECT_EQ(load_texture("@cache/pong.png"), white_id);
    EXPECT_EQ(texture_cache.count, 1);
}

TEST_F(cache_fixture, ALinkLoopEndsWithAMessage) {
    // The white stand-in itself links back to itself: nothing ends the
    // chain but the depth limit.
    write_data("colors/white.png", "LINK @colors/white.png\n");
    write_data("cache/loopy.png", "LINK @cache/loopy.png\n");
    EXPECT_EQ(load_texture("@cache/loopy.png"), 0u);
    // The loop starts at loopy.png but the message names white.png, because a link that cannot be
    // followed is redirected to white, which here never ends either. The load returns 0 and caches
    // nothing.
    EXPECT_EQ(last_message(), "Texture link chain deeper than 16 at '@colors/white.png': it is not followed");
    EXPECT_EQ(texture_cache.count, 0);
}

TEST_F(cache_fixture, LinkTargetsOutsideTheGameFoldersAreRefused) {
    // This file really exists, so a target that leads to it is refused for its name and not
    // because nothing is there.
    write_z7("outside.png", 2, 2, red);
    const std::string outside = data_path("outside.png");
    // The cases climb with "..", with and without "@", behind a "!" and from inside a folder, or
    // give a full path. The last holds a NUL: cut there, it would name the existing @outside.png.
    struct {
        const char* file;
        std::string content;
    } cases[] = {
        {"cache/up.png", "LINK @../data/outside.png"},
        {"cache/up-path.png", "LINK ../outside.png"},
        {"cache/bang-up.png", "LINK !@cache/../outside.png"},
        {"cache/absolute.png", "LINK " + outside},
        {"cache/nul.png", bin("LINK @outside.png\0.png")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        write_data(k.file, k.content);
        EXPECT_EQ(load_texture(("@" + std::string(k.file)).c_str()), 0u);
        // Only the start of the line is compared, as the quoted name differs from case to case.
        EXPECT_EQ(last_message().rfind("Refused file name \"", 0), 0u) << last_message();
    }
    EXPECT_EQ(texture_cache.count, 0);
}

// ---- ANIM1 files ----------------------------------------------------------------

TEST_F(cache_fixture, AnimationsFollowTheTicks) {
    // Frames follow one another with white space between them, here a space and a newline, so the
    // reader must skip it before each frame.
    const std::string frames = z7_bytes(2, 2, red) + " " + z7_bytes(2, 2, green) + "\n" + z7_bytes(2, 2, blue);
    // The header gives the sequence length, the number of frames, the ticks per step and the loop
    // flag; then come the sequence entries, which are frame numbers. Here frame 0, 1 and 2 are
    // red, green and blue, each shown for 32 ticks.
    write_data("cache/once.seq", "ANIM1 3 3 32 0\n0 1 2\n" + frames);
    add_fuzz_seed("texture_files", "ANIM1 3 3 32 0\n0 1 2\n" + frames);
    // The same frames in the order 1 2 0, so this one shows green, blue, red. Its first colour
    // differs from frame 0, which proves that the sequence is used.
    write_data("cache/loop.seq", "ANIM1 3 3 32 1\n1 2 0\n" + frames);
    const GLuint once = load_texture("@cache/once.seq");
    const GLuint loop = load_texture("@cache/loop.seq");
    ASSERT_NE(once, 0u);
    ASSERT_NE(loop, 0u);
    EXPECT_EQ(animation_cache.count, 2);
    EXPECT_EQ(colour_of(once), rgba(red));
    EXPECT_EQ(colour_of(loop), rgba(green));  // sequence entry 0 from the start

    // The step is the tick divided by 32, rounded down: 95 is step 2 and 96 is step 3. There the
    // plain animation holds its last entry, blue, while the loop wraps to 3 mod 3 = 0, green.
    struct {
        int tick;
        const unsigned char (&once)[4];
        const unsigned char (&loop)[4];
    } steps[] = {
        {31, red, green}, {32, green, blue}, {63, green, blue}, {64, blue, red}, {95, blue, red}, {96, blue, green},
        {1000, blue, blue},  // step 31: the loop is at 31 mod 3 = 1
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tick);
        animate_textures(step.tick);
        EXPECT_EQ(colour_of(once), rgba(step.once));
        EXPECT_EQ(colour_of(once, 1), rgba(step.once));  // every level is re-sent
        EXPECT_EQ(colour_of(loop), rgba(step.loop));
    }

    // A start in the future shows entry 0 until it comes; a stopped
    // animation keeps its frame.
    start_texture_animation(once, 2000);
    animate_textures(1500);
    EXPECT_EQ(colour_of(once), rgba(red));
    // 32 ticks after the start at 2000 make step 1, so time counts from the start and not from
    // tick 0.
    animate_textures(2032);
    EXPECT_EQ(colour_of(once), rgba(green));
    stop_texture_animation(once);
    animate_textures(5000);
    EXPECT_EQ(colour_of(once), rgba(green));
    animate_textures(-1);
    // Starting again wakes a stopped animation. 64 ticks after the new start are step 2, blue.
    start_texture_animation(once, 5000);
    animate_textures(5000 + 64);
    EXPECT_EQ(colour_of(once), rgba(blue));
    // However long before its start, sequence entry 0 (the loop's is green);
    // ticks between start and time that do not fit an int still count.
    struct {
        int start, time;
        const unsigned char (&colour)[4];
    } starts[] = {{100000, 5, green}, {2000000000, 0, green}, {INT_MAX, 0, green}, {-1, INT_MAX, blue}};
    stop_texture_animation(once);
    for (const auto& k : starts) {
        SCOPED_TRACE(k.start);
        // Each round first brings the loop to red, a colour that no case expects, so a call that
        // changes nothing cannot pass.
        start_texture_animation(loop, 0);
        animate_textures(64);  // entry 2, red: away from both
        ASSERT_EQ(colour_of(loop), rgba(red));
        start_texture_animation(loop, k.start);
        animate_textures(k.time);
        EXPECT_EQ(colour_of(loop), rgba(k.colour));
    }
}

TEST_F(cache_fixture, AnimationsGoWithTheirTexture) {
    write_png_file(data_path("cache/frame-a.png"), solid_texels(4, 4, 4, red), 4, 4, 4);
    write_png_file(data_path("cache/frame-b.png"), solid_texels(4, 4, 4, blue), 4, 4, 4);
    // The sequence may share the header's line, and a PNG frame is a file name up to the end of
    // its line with the spaces around it trimmed.
    write_data("cache/flag.seq", "ANIM1 2 2 8 1 0 1\nPNG @cache/frame-a.png\nPNG   @cache/frame-b.png  \n");
    texture_generation = 1;
    const GLuint id = load_texture("@cache/flag.seq");
    ASSERT_NE(id, 0u);
    animate_textures(8);
    EXPECT_EQ(colour_of(id), rgba(blue));
    // The texture is not requested in generation 2, so the purge deletes it. Its animation must go
    // too, or later ticks would write to a deleted texture.
    texture_generation = 2;
    purge_textures(0);
    EXPECT_EQ(animation_cache.count, 0);
    EXPECT_FALSE(glIsTexture(id));
    animate_textures(16);  // nothing left to animate
}

TEST_F(cache_fixture, MalformedAnimationsLoadNothing) {
    const std::string red_frame = z7_bytes(2, 2, red), wide_frame = z7_bytes(4, 2, red);
    write_png_file(data_path("cache/rgb.png"), solid_texels(2, 2, 3, white), 2, 2, 3);
    // The message decides the check below: null expects the bad header line with the file's name,
    // an empty text expects no new line, and any other text is the start of the expected line.
    struct {
        const char* name;
        std::string content;
        const char* message;  // the line it prints, or null for the header line
    } cases[] = {
        {"empty-sequence", "ANIM1 0 1 32 0\n" + red_frame, nullptr},
        {"no-frames", "ANIM1 1 0 32 0\n0\n", nullptr},
        {"zero-time", "ANIM1 1 1 0 0\n0\n" + red_frame, nullptr},
        {"huge-counts", "ANIM1 2000000000 2000000000 1 0\n", nullptr},
        {"short-header", "ANIM1 1 1\n", nullptr},
        {"entry-out-of-range", "ANIM1 2 2 32 0\n0 2\n" + red_frame + red_frame, "Bad sequence entry 1"},
        {"short-sequence", "ANIM1 3 1 32 0\n0 0", "Bad sequence entry 2"},
        {"unknown-frame", "ANIM1 1 2 32 0\n0\n" + red_frame + "GIF 3", "Error reading .seq frame 1"},
        {"broken-z7", "ANIM1 1 1 32 0\n0\nZ7 x", "Error reading .seq frame 0"},
        {"png-at-end", "ANIM1 1 1 32 0\n0\nPNG", "EOF while reading .seq"},
        {"png-missing", "ANIM1 1 1 32 0\n0\nPNG  @cache/none.png\n", "Can't read @cache/none.png"},
        {"png-outside", "ANIM1 1 1 32 0\n0\nPNG @../x.png\n", "Refused file name \"@../x.png\""},
        {"size-mismatch", "ANIM1 1 2 32 0\n0\n" + red_frame + wide_frame, "Width/height mismatch reading .seq"},
        {"depth-mismatch", "ANIM1 1 2 32 0\n0\n" + red_frame + "PNG @cache/rgb.png\n", "Depth mismatch reading .seq"},
        {"too-few-frames", "ANIM1 1 3 32 0\n0\n" + red_frame + red_frame, ""},
    };
    // Each broken file must leave both caches empty, including those that fail after some frames
    // were already read. For example, entry 2 with two frames is out of range, as frames are
    // numbered 0 and 1, and the message gives its position, 1.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string name = std::string("cache/") + k.name + ".seq";
        write_data(name, k.content);
        add_fuzz_seed("texture_files", k.content);
        // Taken just before the load, so a case that should stay silent can show that the last
        // message did not change.
        const std::string before = last_message();
        EXPECT_EQ(load_texture(("@" + name).c_str()), 0u);
        EXPECT_EQ(animation_cache.count, 0);
        if (!k.message) EXPECT_EQ(last_message(), "Bad header in .seq file '@" + name + "'");
        else if (!*k.message) EXPECT_EQ(last_message(), before);
        else EXPECT_EQ(last_message().rfind(k.message, 0), 0u) << last_message();
    }
    EXPECT_EQ(texture_cache.count, 0);
}

TEST_F(cache_fixture, LargeFramesKeepAt256By256) {
    write_png_file(data_path("cache/big-frame.png"), pattern_pixels(512, 512, 4), 512, 512, 4);
    write_data("cache/big.seq", "ANIM1 1 1 4 0\n0\nPNG @cache/big-frame.png\n");
    // If detail applied to frames, three drops would take 512 down to 64. The width of 256 shows
    // that only the size limit for frames counts.
    texture_detail = 3;  // no part in frames
    const GLuint id = load_texture("@cache/big.seq");
    EXPECT_EQ(width_of(id), 256);
}

// ---- The image cache ---------------------------------------------------------------

TEST_F(cache_fixture, ImagesAreRgbaChainsOwnedByTheCache) {
    {
        // The block ends the handle's life before load_image opens the same file for reading.
        file_handle stream(open_file(data_path("cache/picture.ppm").c_str(), "wb"));
        ASSERT_TRUE(stream);
        ASSERT_EQ(write_ppm(stream.get(), pattern_pixels(8, 4, 3).data(), 8, 4), 1);
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(load_image("@cache/picture.ppm", pixels, w, h), 1);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    // Every level of the chain got alpha 255; colours kept.
    const byte_vector rgb = with_chain(pattern_pixels(8, 4, 3), 8, 4, 3);
    for (std::size_t t = 0; t < rgb.size() / 3; ++t) {
        ASSERT_EQ(pixels[t * 4 + 3], 255) << t;
        ASSERT_EQ(pixels[t * 4], rgb[t * 3]) << t;
    }
    // Images have no id, so the pixel pointer itself identifies the entry. A pointer the cache did
    // not hand out gives null.
    EXPECT_STREQ(get_image_name(pixels), "@cache/picture.ppm");
    EXPECT_EQ(get_image_name(rgb.data()), nullptr);

    unsigned char* again = nullptr;
    EXPECT_EQ(load_image("@cache/Picture.ppm", again, w, h), 1);
    // A hit returns the very same buffer, not a copy, so callers share it and it lasts only until
    // the cache purges the entry.
    EXPECT_EQ(again, pixels);
    EXPECT_EQ(last_message(), "Warning: case mismatch on '@cache/Picture.ppm'");
    EXPECT_EQ(load_image("@cache/none.ppm", again, w, h), 0);
    EXPECT_EQ(image_cache.count, 1);
}

TEST_F(cache_fixture, ImagesDropLevelsAndFollowTheGenerations) {
    write_png_file(data_path("cache/ground.png"), pattern_pixels(256, 256, 4), 256, 256, 4);
    write_png_file(data_path("cache/sky.png"), pattern_pixels(256, 256, 3), 256, 256, 3);
    write_z7("cache/mark.png", 4, 4, red);
    texture_detail = 1;
    texture_generation = 1;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(load_image("@cache/ground.png", pixels, w, h), 1);
    EXPECT_EQ(w, 128);
    // The "!" keeps the full 256 although detail is 1; ground.png above lost one level and came
    // out at 128.
    ASSERT_EQ(load_image("!@cache/sky.png", pixels, w, h), 1);
    EXPECT_EQ(w, 256);
    ASSERT_EQ(load_image("@cache/mark.png", pixels, w, h), 1);
    // This image is stored as Z7, so load_image accepts the raw formats as well as PNG and PPM.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[3], 255);

    texture_generation = 2;
    // Asked for without "!" the sky is still 256 wide, because the hit returns the image as it was
    // first loaded. The hit also moves it to generation 2.
    ASSERT_EQ(load_image("@cache/sky.png", pixels, w, h), 1);
    EXPECT_EQ(w, 256);
    purge_textures(0);
    // Ground and mark still carry generation 1 and are purged. The image cache follows the same
    // rule as the texture cache, in the same call.
    ASSERT_EQ(image_cache.count, 1);
    EXPECT_STREQ(image_cache[0]->name, "@cache/sky.png");
    EXPECT_EQ(image_cache[0]->generation, 2);
}

}  // namespace
