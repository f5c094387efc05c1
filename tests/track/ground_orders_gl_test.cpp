// Every grid order the terrain reader accepts, from the smallest to the
// largest, loads, updates its ground textures, takes brush strokes and draws
// in every render method: the ground textures of a small field must never
// reach past its tile map, shading or block textures.
#include "core/gl_extensions.h"
#include "game/globals.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "support/texture_fixtures.h"
#include "track/ground_schedule.h"
#include "track/ground_textures.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/terrain_brushes.h"
#include "track/terrain_files.h"
#include "track/terrain_mesh.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Filled when the test environment is set up, before the first test runs; write_track() relies on
// it for its paths.
scratch_search_folders folders;

class ScratchFolders : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("ground-orders-gl");
        // The paint has an alpha of 200, so decals let some of the ground show through, while both
        // tile pictures are opaque.
        constexpr unsigned char dirt[4] = {150, 110, 70, 255}, grass[4] = {60, 160, 50, 255}, paint[4] = {250, 250, 250, 200};
        write_png_file(folders.data + "dirt.png", solid_texels(16, 16, 4, dirt), 16, 16, 4);
        write_png_file(folders.data + "grass.png", solid_texels(16, 16, 4, grass), 16, 16, 4);
        write_png_file(folders.data + "paint.png", solid_texels(8, 8, 4, paint), 8, 8, 4);
    }
};
// The variable exists for its initialiser, which registers the environment before main() runs.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const scratch_folders = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

std::string gzip(const std::string& bytes) {
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer in place of
    // its own.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() needs the initialised stream. It gives an upper limit for the packed size, so
    // a single deflate() call with Z_FINISH can complete without a loop for more output space.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer from that upper limit down to the bytes really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A track of the given order: bumpy inline heights (flat at the largest
// order, whose samples would take 32 MiB), shading, two tile types in a
// checkered map and decals inside, across and outside the field's edges.
// The large files go in gzip form.
std::string write_track(int order) {
    std::string name = "order" + std::to_string(order);
    std::string dir = folders.data + name + "/";
    std::filesystem::create_directories(dir);
    // A tile spans two sample cells, and the samples include both edges: order 0 has one tile and
    // 3 x 3 samples, order 5 has 32 tiles and 65 samples per side.
    const int side = (2 << order) + 1, tiles = 1 << order;
    const float spacing = 2.0f, size = spacing * static_cast<float>(side - 1);
    std::string hf = std::to_string(order) + " 2.0 0.0 20.0";
    if (order < terrain_max_grid_order) {
        hf += ":";
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                // The product of sine and cosine lies in -1..1, so v stays within 0..65534 and
                // fits the two bytes written next, low byte first. Column 0 gives 32767, stored as
                // 255 and 127.
                auto v = static_cast<unsigned>(32767.0 * (1.0 + std::sin(0.3 * column) * std::cos(0.2 * row)));
                hf += static_cast<char>(v & 255);
                hf += static_cast<char>(v >> 8);
            }
    } else {
        hf += "\n";
    }
    write_whole_file(dir + "terrain.hf.gz", gzip(hf));
    // A binary PPM: the width, height and largest value as text, then three bytes for each sample,
    // all the same grey.
    std::string shading = "P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n" +
                          std::string(static_cast<std::size_t>(side) * side * 3, '\x60');
    write_whole_file(dir + "shadingx2.ppm.gz", gzip(shading));
    write_whole_file(dir + "tileinfo", "texture @dirt.png\naddtile\ntexture @grass.png\naddtile\n");
    std::string map(static_cast<std::size_t>(tiles) * tiles, '\0');
    // The checks are three tiles wide and two high: tile (3, 0) gets 1, tile (3, 2) gets 0 again.
    // The values 0 and 1 match the two addtile lines above.
    for (int tz = 0; tz < tiles; ++tz)
        for (int tx = 0; tx < tiles; ++tx) map[static_cast<std::size_t>(tz) * tiles + tx] = static_cast<char>((tx / 3 + tz / 2) & 1);
    write_whole_file(dir + "tilemap.gz", gzip(map));
    std::string decals;
    // The centres run along a diagonal: (0, size), the middle, (size, 0), and (1.5 size, -0.5
    // size), which lies outside the field.
    for (float at : {0.0f, 0.5f, 1.0f, 1.5f})
        decals += "[" + std::to_string(at * size) + " " + std::to_string(size - at * size) + "] 0.7 " +
                  std::to_string(0.3f * size + 3.0f) + " 1.5 @paint.png\n";
    write_whole_file(dir + "decals", decals);
    return "@" + name;
}

struct order_case {
    int order;
    int method;
    int shaders;  // an int, so that the case prints without padding bytes
};

// Each case loads its own terrain into its own window. The two texture settings are globals, so
// their old values are taken at construction, before SetUp() changes them.
struct ground_orders_gl : ::testing::TestWithParam<order_case> {
    kevo_window* window = nullptr;
    std::unique_ptr<terrain> ground = std::make_unique<terrain>();
    int saved_size = terrain_texture_size, saved_first = terrain_first_ring_level;

    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        // Set before the test body loads the terrain, so loading and later updates see the same
        // values. A first level of 0 rules out no ring level by itself; the order of the field
        // still can.
        terrain_texture_size = 32;
        terrain_first_ring_level = 0;
    }
    void TearDown() override {
        // The terrain goes first, while the GL context that holds its textures still exists.
        free_terrain(*ground);
        terrain_texture_size = saved_size;
        terrain_first_ring_level = saved_first;
        terrain_shaders_enabled = 0;
        lighting.dynamic_lighting = 0;
        close_test_gl_window(window);
    }

    // One full frame: the terrain and its ground textures are brought up to date for this eye
    // before anything is drawn.
    void draw_from(float x, float z) {
        terrain& g = *ground;
        g.eye[0] = x;
        g.eye[1] = 40.0f;
        g.eye[2] = z;
        g.view_direction[0] = 0.0f;
        g.view_direction[1] = -1.0f;
        g.view_direction[2] = 0.0f;
        update_terrain(g);
        update_terrain_textures(g);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // With the rotation below, a point (x, y, z) lands at (x, -z, y): the field fills the
        // viewport and its height becomes depth. The eye plays no part in this projection, so the
        // whole field stays in view even when the eye is far outside.
        glOrtho(0.0, g.size, -g.size, 0.0, -1000.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        draw_terrain(g);
    }
};

TEST_P(ground_orders_gl, LoadsUpdatesEditsAndDrawsWithinTheField) {
    const order_case c = GetParam();
    if (c.method == 3 && !has_framebuffer_object) GTEST_SKIP() << "no framebuffer objects on this driver";
    // The shader switches are set before loading, and the loaded terrain's shaders_on is compared
    // with them below.
    terrain_shaders_enabled = c.shaders;
    lighting.dynamic_lighting = c.shaders;
    ASSERT_EQ(load_terrain(*ground, write_track(c.order).c_str(), c.method), 1);
    terrain& g = *ground;
    // Asserted, because with another method the rest would not exercise the path that the case
    // names.
    ASSERT_EQ(g.render_method, c.method);
    EXPECT_EQ(g.shaders_on, c.shaders);
    ASSERT_NE(g.block_textures, nullptr);
    EXPECT_EQ(g.decals.count, 4);

    const float size = g.size;
    // Every ring cell of the levels in use once, at a corner, the centre, the
    // far corner and far outside; then a stroke and its redrawing.
    for (float at : {0.0f, 0.5f, 1.0f, -1.0e30f}) {
        // Six levels of 16 slots make 96 ring cells, rendered one per frame, so 100 frames are
        // enough for a complete refill. The last position, about -1e30, also sends an eye far
        // beyond the int range through the camera cell conversion.
        for (int frame = 0; frame < 100; ++frame) draw_from(at * size, at * size);
        for (int level = 0; level < terrain_ring_levels; ++level)
            for (int k = 0; k < terrain_ring_side; ++k)
                for (int l = 0; l < terrain_ring_side; ++l)
                    EXPECT_EQ(g.ring_texture_ready[level][k][l], ring_level_in_use(c.order, level) ? 1 : 0)
                        << "level " << level << " slot " << k << "," << l << " at " << at;
        EXPECT_GT(g.stat_ground_polygons, 0);
    }
    raise_terrain(g, 0.5f * size, 0.5f * size, 8.0f * g.spacing, 3.0f);
    // The second stroke is centred on the far corner, so part of its range lies beyond the last
    // sample.
    raise_terrain(g, size, size, 3.0f * g.spacing, -2.0f);
    // Repairs also come one per frame: at most the 96 ring slots and the few blocks under the
    // strokes, which 150 frames cover.
    for (int frame = 0; frame < 150; ++frame) draw_from(0.5f * size, 0.5f * size);
    int blocks = ground_blocks_per_side(c.order);
    // A stamp of 0 means that the texture is up to date. The assertion stops at the first stale
    // block, as the largest order has a great many of them.
    for (int b = 0; b < blocks * blocks; ++b) ASSERT_EQ(g.block_dirty_stamps[b], 0) << b;
    for (int level = 0; level < terrain_ring_levels; ++level)
        for (int k = 0; k < terrain_ring_side; ++k)
            for (int l = 0; l < terrain_ring_side; ++l) EXPECT_EQ(g.ring_dirty_stamps[level][k][l], 0);
    // GL keeps an error flag until it is read, so this one check also reaches back over the
    // earlier frames.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Orders 0, 1 and 5 are smaller than one block of 128 sample cells, and order 6 is exactly one
// block. Shaders are combined with methods 2 and 3 only.
INSTANTIATE_TEST_SUITE_P(orders, ground_orders_gl,
                         ::testing::Values(order_case{0, 1, 0}, order_case{0, 2, 0}, order_case{0, 3, 0},
                                           order_case{0, 2, 1}, order_case{0, 3, 1}, order_case{1, 1, 0},
                                           order_case{5, 1, 0}, order_case{5, 2, 1}, order_case{6, 1, 0},
                                           order_case{6, 3, 1}, order_case{terrain_max_grid_order, 1, 0},
                                           order_case{terrain_max_grid_order, 2, 0},
                                           order_case{terrain_max_grid_order, 3, 0}),
                         [](const ::testing::TestParamInfo<order_case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs unique names, for example order6_method3_shaders.
                             return "order" + std::to_string(info.param.order) + "_method" +
                                    std::to_string(info.param.method) + (info.param.shaders ? "_shaders" : "");
                         });

}  // namespace
