// Terrain files on the test driver: the GL render methods build their
// low-detail, ring and block textures (and with shaders the normal map and
// companion textures) at load, and freeing deletes them all.
#include "core/gl_extensions.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "track/ground_textures.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "game/globals.h"
#include "track/terrain_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Empty until the global environment's SetUp fills it, so nothing may read it during static
// initialization.
scratch_search_folders folders;

class ScratchFolders : public ::testing::Environment {
    void SetUp() override { folders = use_scratch_search_folders("terrain-files-gl"); }
};
// googletest takes ownership of the environment passed here and deletes it, so the plain new needs
// no matching delete.
[[maybe_unused]] ::testing::Environment* const scratch_folders = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

// A flat order-6 track (one block, one low-detail region).
std::string write_order6_track(const std::string& name) {
    std::string dir = folders.data + name + "/";
    std::filesystem::create_directories(dir);
    // The header has no colon and the folder gets no terrain.png, so the field is flat at the low
    // limit, 0. Order 6 fixes the other sizes: 2 * 64 + 1 = 129 shading pixels a side and 64 * 64
    // tile bytes, where byte 0 picks the single entry of texturelist.
    write_whole_file(dir + "terrain.hf", "6 1.0 0.0 10.0\n");
    write_whole_file(dir + "shadingx2.ppm", "P6\n129 129\n255\n" + std::string(129 * 129 * 3, '\x40'));
    write_whole_file(dir + "texturelist", "dirt.png\n");
    write_whole_file(dir + "tilemap", std::string(64 * 64, '\0'));
    return "@" + name;
}

struct terrain_files_gl : ::testing::Test {
    kevo_window* window = nullptr;
    std::unique_ptr<terrain> ground = std::make_unique<terrain>();
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // Deleting textures needs the GL context, so this comes before the window closes. Tests
        // that freed the terrain themselves pass through here again, so free_terrain has to accept
        // an emptied record.
        free_terrain(*ground);
        terrain_shaders_enabled = 0;
        lighting.dynamic_lighting = 0;
        close_test_gl_window(window);
    }

    std::vector<unsigned int> textures() const {
        // Reads the ring array as one run of 96 ids. They are copied out because the tests check
        // them after free_terrain, when the two pointers used below are null.
        std::vector<unsigned int> ids(&ground->ring_textures[0][0][0], &ground->ring_textures[0][0][0] + 96);
        ids.push_back(ground->low_detail_textures[0]);
        ids.push_back(ground->block_textures[0]);
        return ids;
    }
};

TEST_F(terrain_files_gl, CopyMethodBuildsEveryGroundTextureAndFreeDeletesThem) {
    terrain_texture_size = 512;
    ASSERT_EQ(load_terrain(*ground, write_order6_track("copy").c_str(), 2), 1);
    EXPECT_EQ(ground->render_method, 2);
    // The requested 512 becomes 256 with method 2; method 3 in the next test keeps it.
    EXPECT_EQ(ground->texture_size, 256);
    EXPECT_EQ(ground->shaders_on, 0);
    EXPECT_EQ(ground->low_detail_per_side, 1);
    EXPECT_EQ(ground->low_detail_scale, 1.0f / 256.0f);
    ASSERT_NE(ground->block_dirty_stamps, nullptr);
    EXPECT_EQ(ground->block_dirty_stamps[0], -1);
    std::vector<unsigned int> ids = textures();
    // The ids must be live here, or the check after the free would prove nothing: glIsTexture is
    // also false for an id that was never a texture.
    for (unsigned int id : ids) ASSERT_TRUE(glIsTexture(id)) << id;
    free_terrain(*ground);
    for (unsigned int id : ids) EXPECT_FALSE(glIsTexture(id)) << id;
    EXPECT_EQ(ground->low_detail_textures, nullptr);
    EXPECT_EQ(ground->block_textures, nullptr);
    EXPECT_EQ(ground->texture_size, 128);
}

TEST_F(terrain_files_gl, FramebufferMethodKeepsItsFramebufferUntilFreed) {
    if (!has_framebuffer_object) GTEST_SKIP() << "no framebuffer objects on this driver";
    terrain_texture_size = 512;
    ASSERT_EQ(load_terrain(*ground, write_order6_track("direct").c_str(), 3), 1);
    EXPECT_EQ(ground->render_method, 3);
    EXPECT_EQ(ground->texture_size, 512);
    EXPECT_NE(ground->framebuffer, 0u);
    free_terrain(*ground);
    EXPECT_EQ(ground->framebuffer, 0u);
}

TEST_F(terrain_files_gl, ShadersNeedTheSettingDynamicLightingAndAGlMethod) {
    terrain_shaders_enabled = 1;
    lighting.dynamic_lighting = 1;
    ASSERT_EQ(load_terrain(*ground, write_order6_track("shaded").c_str(), 2), 1);
    EXPECT_EQ(ground->shaders_on, 1);
    ASSERT_NE(ground->normal_light_map, nullptr);
    EXPECT_NE(ground->ring_normal_textures[0][0][0], 0u);
    // A flat field's normal points straight up: x and z at their bias.
    EXPECT_EQ(ground->normal_light_map[0], 128);
    EXPECT_EQ(ground->normal_light_map[2], 128);
    free_terrain(*ground);
    // Both settings are still on, so the change to method 1 is what turns the shaders off.
    ASSERT_EQ(load_terrain(*ground, write_order6_track("shaded-software").c_str(), 1), 1);
    EXPECT_EQ(ground->shaders_on, 0);
    EXPECT_EQ(ground->normal_light_map, nullptr);
}

}  // namespace
