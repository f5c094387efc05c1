// The terrain mesh on the test driver: an order-6 field with one green
// block texture, drawn from above for a flat and a bumpy ground and for an
// eye over the field and one far outside it.
#include "game/globals.h"
#include "support/gl_window.h"
#include "support/small_terrain.h"
#include "track/terrain_lod.h"
#include "track/terrain_mesh.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int order = 6;
constexpr int view_side = 64;
constexpr unsigned char ground_colour[3] = {40, 200, 60};

float flat(int, int) { return 2.0f; }
float bumpy(int column, int row) {
    return 6.0f * std::sin(0.9f * static_cast<float>(column)) * std::cos(0.6f * static_cast<float>(row));
}

struct mesh_gl : ::testing::Test {
    kevo_window* window = nullptr;
    unsigned int block_texture = 0;
    std::vector<unsigned int> block_ids;
    std::vector<unsigned char> split_bits = std::vector<unsigned char>(bitmap_bytes(terrain_node_count(order)));

    void SetUp() override {
        window = open_test_gl_window(view_side, view_side);
        ASSERT_NE(window, nullptr);
        block_texture = solid_texture(ground_colour);
        block_ids.assign(3, block_texture);  // colour, normal, specular of the one block
    }
    static unsigned int solid_texture(const unsigned char (&rgb)[3]) {
        std::vector<unsigned char> texels(4 * 4 * 3);
        for (std::size_t k = 0; k < texels.size(); ++k) texels[k] = rgb[k % 3];
        unsigned int id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return id;
    }

    void TearDown() override {
        no_vertex_arrays = 0;
        glDeleteTextures(1, &block_texture);
        close_test_gl_window(window);
    }

    void prepare(small_terrain& t) {
        terrain& g = t.ground();
        g.lod_split_bits = split_bits.data();
        g.block_textures = &block_ids[0];
        g.block_normal_textures = &block_ids[1];
        g.block_specular_textures = &block_ids[2];
        auto [low, high] = std::minmax_element(t.heights.begin(), t.heights.end());
        g.min_height = *low;
        g.max_height = *high;
        g.detail_scale = 0.05f;  // bumps of a few feet matter for a hundred
        ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
    }

    // Looking straight down (or up) at the whole field, which fills the view.
    static void draw_from(terrain& g, float x, float y, float z, float look_y) {
        g.eye[0] = x;
        g.eye[1] = y;
        g.eye[2] = z;
        g.view_direction[0] = 0.0f;
        g.view_direction[1] = look_y;
        g.view_direction[2] = 0.0f;
        glViewport(0, 0, view_side, view_side);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, g.size, -g.size, 0.0, -1000.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);  // world z runs down the screen
        draw_terrain(g);
    }

    static std::array<unsigned char, 3> pixel(int x, int y) {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static std::array<unsigned char, 3> green() { return {ground_colour[0], ground_colour[1], ground_colour[2]}; }
};

TEST_F(mesh_gl, ground_is_drawn_the_same_in_both_fan_paths) {
    struct ground_case {
        const char* name;
        float (*height)(int, int);
    };
    for (ground_case c : {ground_case{"flat", flat}, ground_case{"bumpy", bumpy}}) {
        SCOPED_TRACE(c.name);
        small_terrain t{order, 1.0f, c.height};
        prepare(t);
        terrain& g = t.ground();
        int counts[2];
        for (int immediate = 0; immediate < 2; ++immediate) {
            no_vertex_arrays = immediate;
            draw_from(g, 64.0f, 50.0f, 64.0f, -1.0f);
            counts[immediate] = g.stat_ground_polygons;
            for (auto [x, y] : {std::array{32, 32}, std::array{3, 60}, std::array{60, 3}})
                EXPECT_EQ(pixel(x, y), green()) << "at " << x << ", " << y;
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        EXPECT_EQ(counts[0], counts[1]);
        // Never one fan for the whole field, and never more than nine
        // vertices per finest node.
        EXPECT_GT(counts[0], 9);
        EXPECT_LE(counts[0], 9 << (2 * order));
        EXPECT_EQ(g.camera_cell_x, 64);
        EXPECT_EQ(g.camera_cell_z, 64);
    }
}

TEST_F(mesh_gl, rough_ground_gets_finer_near_the_eye) {
    small_terrain rough{order, 1.0f, bumpy}, level{order, 1.0f, flat};
    prepare(rough);
    draw_from(rough.ground(), 64.0f, 50.0f, 64.0f, -1.0f);
    int near = rough.ground().stat_ground_polygons;
    draw_from(rough.ground(), 64.0f, 50.0f, 3000.0f, -1.0f);
    int far = rough.ground().stat_ground_polygons;
    EXPECT_GT(near, far);

    prepare(level);
    draw_from(level.ground(), 64.0f, 50.0f, 64.0f, -1.0f);
    EXPECT_GT(near, level.ground().stat_ground_polygons);
}

using sample = std::array<int, 2>;
using triangle = std::array<sample, 3>;

// The drawn triangles in drawing order, in samples, caught through GL
// feedback.
std::vector<triangle> drawn_triangles(terrain& g, float x, float z) {
    std::vector<GLfloat> feedback(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    mesh_gl::draw_from(g, x, 50.0f, z, -1.0f);
    int used = glRenderMode(GL_RENDER);
    EXPECT_GT(used, 0);
    std::vector<triangle> triangles;
    const float per_pixel = g.size / view_side;
    for (int k = 0; k < used;) {
        EXPECT_EQ(feedback[k], static_cast<GLfloat>(GL_POLYGON_TOKEN));
        int count = static_cast<int>(feedback[k + 1]);
        EXPECT_EQ(count, 3);
        triangle corner;
        for (int v = 0; v < 3; ++v) {
            const GLfloat* p = &feedback[k + 2 + 3 * v];
            corner[v] = {static_cast<int>(std::lround(p[0] * per_pixel)),
                         static_cast<int>(std::lround(g.size - p[1] * per_pixel))};
        }
        triangles.push_back(corner);
        k += 2 + 3 * count;
    }
    return triangles;
}

// Every edge of the triangles with how many of them share it, and their
// total area in plan view.
std::map<std::pair<sample, sample>, int> drawn_edges(terrain& g, float x, float z, double& plan_area) {
    std::map<std::pair<sample, sample>, int> edges;
    plan_area = 0.0;
    for (const triangle& corner : drawn_triangles(g, x, z)) {
        for (int v = 0; v < 3; ++v) {
            auto a = corner[v], b = corner[(v + 1) % 3];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
        plan_area += 0.5 * std::fabs(static_cast<double>((corner[1][0] - corner[0][0]) * (corner[2][1] - corner[0][1]) -
                                                          (corner[2][0] - corner[0][0]) * (corner[1][1] - corner[0][1])));
    }
    return edges;
}

TEST_F(mesh_gl, mesh_covers_the_field_without_cracks) {
    small_terrain t{order, 1.0f, bumpy};
    prepare(t);
    terrain& g = t.ground();
    const int last = t.n() - 1;
    for (auto [x, z] : {std::array{64.0f, 64.0f}, std::array{10.0f, 100.0f}, std::array{64.0f, 3000.0f}}) {
        SCOPED_TRACE(testing::Message() << "eye over " << x << ", " << z);
        double area = 0.0;
        auto edges = drawn_edges(g, x, z, area);
        EXPECT_EQ(area, static_cast<double>(last) * last);
        int edge_uses = 0;
        for (const auto& [edge, uses] : edges) {
            const auto& [a, b] = edge;
            bool border = (a[0] == b[0] && (a[0] == 0 || a[0] == last)) || (a[1] == b[1] && (a[1] == 0 || a[1] == last));
            EXPECT_EQ(uses, border ? 1 : 2) << a[0] << "," << a[1] << " - " << b[0] << "," << b[1];
            edge_uses += uses;
        }
        // A fan of k vertices after its centre makes k - 1 triangles, k >= 2.
        int triangles = edge_uses / 3;
        EXPECT_LT(triangles, g.stat_ground_polygons);
        EXPECT_GE(2 * triangles, g.stat_ground_polygons);
    }
}

TEST_F(mesh_gl, children_are_drawn_from_the_far_one_to_the_camera) {
    small_terrain t{order, 1.0f, flat};
    prepare(t);
    // The eye over the root's first quadrant; every child of the root is
    // split, so they come diagonally away first, the camera's own last.
    std::vector<triangle> triangles = drawn_triangles(t.ground(), 1.5f, 1.5f);
    ASSERT_FALSE(triangles.empty());
    const int half = (t.n() - 1) / 2;
    auto quadrant = [&](const triangle& c) {
        int x = c[0][0] + c[1][0] + c[2][0], z = c[0][1] + c[1][1] + c[2][1];
        return (x > 3 * half ? 1 : 0) | (z > 3 * half ? 2 : 0);
    };
    std::vector<int> order_seen;
    for (const triangle& c : triangles)
        if (order_seen.empty() || order_seen.back() != quadrant(c)) order_seen.push_back(quadrant(c));
    EXPECT_EQ(order_seen, (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(mesh_gl, ready_ring_textures_replace_the_block) {
    small_terrain t{order, 1.0f, bumpy};
    prepare(t);
    terrain& g = t.ground();
    constexpr unsigned char red[3] = {220, 30, 30};
    unsigned int ring = solid_texture(red);
    // On an order-6 field the coarsest ring in use is level 4, whose window
    // of 4 x 4 cells of 32 samples is the whole field; only the first cell
    // is ready. Level 5 would need a field of four of its cells per side.
    for (int level : {4, 5})
        for (auto& row : g.ring_textures[level])
            for (unsigned int& id : row) id = ring;
    g.ring_texture_ready[4][0][0] = 1;
    for (auto& row : g.ring_texture_ready[5])
        for (int& ready : row) ready = 1;
    draw_from(g, 64.0f, 50.0f, 64.0f, -1.0f);
    EXPECT_EQ(pixel(3, 60), (std::array<unsigned char, 3>{red[0], red[1], red[2]}));  // x, z < 32
    EXPECT_EQ(pixel(20, 60), green());  // x beyond the first cell
    EXPECT_EQ(pixel(60, 60), green());
    EXPECT_EQ(pixel(3, 3), green());
    glDeleteTextures(1, &ring);
}

TEST_F(mesh_gl, ground_behind_the_eye_is_skipped) {
    small_terrain t{order, 1.0f, bumpy};
    prepare(t);
    terrain& g = t.ground();
    // Looking up from above the highest sample.
    draw_from(g, 64.0f, g.max_height + 10.0f, 64.0f, 1.0f);
    EXPECT_EQ(g.stat_ground_polygons, 0);
    EXPECT_EQ(pixel(32, 32), (std::array<unsigned char, 3>{0, 0, 0}));
    // Looking up from below the lowest one sees it all again.
    draw_from(g, 64.0f, g.min_height - 10.0f, 64.0f, 1.0f);
    EXPECT_GT(g.stat_ground_polygons, 9);
}

TEST_F(mesh_gl, frame_stamp_wraps_to_one) {
    small_terrain t{order, 1.0f, flat};
    prepare(t);
    terrain& g = t.ground();
    g.frame_stamp = INT_MAX - 1;
    draw_from(g, 64.0f, 50.0f, 64.0f, -1.0f);
    EXPECT_EQ(g.frame_stamp, INT_MAX);
    draw_from(g, 64.0f, 50.0f, 64.0f, -1.0f);
    EXPECT_EQ(g.frame_stamp, 1);
}

}  // namespace
