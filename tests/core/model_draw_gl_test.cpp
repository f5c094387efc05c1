// Drawing models: the detail level taken at a distance, what each pass
// draws of a mesh chain and counts, the pixels of the drawing paths, the
// materials the lit pass sets, the reflective pass's tint and environment
// coordinates, and skinning in software and on the graphics card.
#include "core/model_draw.h"
#include "core/shaders.h"
#include "game/globals.h"
#include "kevo/kevo.h"
#include "support/gl_window.h"
#include "track/lighting.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int window_size = 64;

// A mesh record over arrays the test owns. With bones, positions, normals
// and tangents hold the current pose and then the rest pose, as loaded.
struct test_mesh {
    std::vector<float> positions, normals, tangents, coords, weights;
    std::vector<int> bone_numbers, triangles;
    model record{};
};
using mesh_ptr = std::unique_ptr<test_mesh>;

using point = std::array<float, 3>;

// Every vertex faces +z with its tangent along +x; with bones every vertex
// hangs fully on bone 0 until the test says otherwise.
mesh_ptr make_mesh(const std::vector<point>& points, const std::vector<int>& triangles, float kind = 32.0f,
                   int bone_count = 0) {
    auto mesh = std::make_unique<test_mesh>();
    int n = static_cast<int>(points.size());
    int poses = bone_count > 0 ? 2 : 1;
    for (int pose = 0; pose < poses; ++pose) {
        for (const point& p : points) {
            mesh->positions.insert(mesh->positions.end(), p.begin(), p.end());
            mesh->normals.insert(mesh->normals.end(), {0, 0, 1});
            mesh->tangents.insert(mesh->tangents.end(), {1, 0, 0});
        }
    }
    for (int i = 0; i < n; ++i) mesh->coords.insert(mesh->coords.end(), {0.25f, 0.75f});
    if (bone_count > 0) {
        for (int i = 0; i < n; ++i) {
            mesh->weights.insert(mesh->weights.end(), {1, 0, 0, 0});
            mesh->bone_numbers.insert(mesh->bone_numbers.end(), {0, 0, 0, 0});
        }
    }
    mesh->triangles = triangles;
    model& m = mesh->record;
    m.name = "test";
    m.vertex_count = n;
    m.triangle_count = static_cast<int>(triangles.size() / 3);
    m.bone_count = bone_count;
    m.colour[0] = m.colour[1] = m.colour[2] = 1.0f;
    m.intensity = 1.0f;
    m.kind = kind;
    m.reflective = kind == -1.0f;
    m.positions = mesh->positions.data();
    m.normals = mesh->normals.data();
    m.tangents = mesh->tangents.data();
    m.texture_coords = mesh->coords.data();
    m.weights = bone_count > 0 ? mesh->weights.data() : nullptr;
    m.bone_numbers = bone_count > 0 ? mesh->bone_numbers.data() : nullptr;
    m.triangles = mesh->triangles.data();
    return mesh;
}

void set_colour(test_mesh& mesh, float red, float green, float blue, float intensity) {
    mesh.record.colour[0] = red;
    mesh.record.colour[1] = green;
    mesh.record.colour[2] = blue;
    mesh.record.intensity = intensity;
}

// The left half of the window, in the identity transform.
mesh_ptr left_half(float kind = 32.0f, int bone_count = 0) {
    return make_mesh({{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}}, {0, 1, 2, 0, 2, 3}, kind, bone_count);
}

// A mesh of t copies of one triangle, off screen: only its counts matter.
mesh_ptr counted(int t, float kind = 32.0f) {
    std::vector<int> triangles;
    for (int i = 0; i < t; ++i) triangles.insert(triangles.end(), {0, 1, 2});
    return make_mesh({{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}, triangles, kind);
}

// The mesh as it stands now, compiled into a list the mesh then draws from.
GLuint compile_display_list(test_mesh& mesh) {
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    draw_mesh_arrays(mesh.record);
    glEndList();
    mesh.record.display_list = list;
    return list;
}

std::array<int, 3> pixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}
std::array<int, 3> left_pixel() { return pixel(16, 32); }
std::array<int, 3> right_pixel() { return pixel(48, 32); }
constexpr std::array<int, 3> black{0, 0, 0};
constexpr std::array<int, 3> white{255, 255, 255};

void expect_near_colour(std::array<int, 3> got, std::array<int, 3> want) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << "channel " << c;
}

const float origin[3] = {0, 0, 0};
const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct model_draw : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(window_size, window_size);
        ASSERT_NE(window, nullptr);
        glViewport(0, 0, window_size, window_size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        shaders_active = 0;
        no_vertex_arrays = 0;
        reflections_enabled = 1;
        model_lod_bias = 0;
        model_lod_scale = 1;
        eye_position[0] = eye_position[1] = eye_position[2] = 0;
        drawn_vertex_count = drawn_triangle_count = 0;
    }
    void TearDown() override {
        shaders_active = 0;
        close_test_gl_window(window);
    }
};

TEST_F(model_draw, NullModelDrawsNothing) {
    draw_model(nullptr, origin, origin, identity);
    draw_model_reflections(nullptr, origin, origin, identity);
    draw_mesh_wireframe(nullptr);
    EXPECT_EQ(is_model_transparent(nullptr), 0);
    EXPECT_EQ(drawn_vertex_count, 0);
    EXPECT_EQ(drawn_triangle_count, 0);
    EXPECT_EQ(left_pixel(), black);
}

TEST_F(model_draw, DetailLevelFollowsEyeDistanceBiasAndScale) {
    // The full model has 4 triangles, the levels at distances 2 and 8 have
    // 2 and 1: the count drawn names the level taken.
    mesh_ptr full = counted(4), near_level = counted(2), far_level = counted(1);
    near_level->record.detail_distance = 2;
    far_level->record.detail_distance = 8;
    full->record.next_detail = &near_level->record;
    near_level->record.next_detail = &far_level->record;
    struct case_row {
        float bias, scale, distance;
        int triangles;
    };
    const case_row rows[] = {
        {0, 1, 1.9f, 4}, {0, 1, 2, 2}, {0, 1, 7.9f, 2}, {0, 1, 8, 1}, {0, 1, 500, 1},
        {3, 1, 0, 2},    {3, 1, 4.9f, 2}, {3, 1, 5, 1},
        {0, 2, 0.9f, 4}, {0, 2, 1, 2}, {0, 0.5f, 15, 2}, {0, 0.5f, 16, 1},
    };
    eye_position[0] = 10;
    eye_position[1] = -3;
    for (const case_row& row : rows) {
        model_lod_bias = row.bias;
        model_lod_scale = row.scale;
        const float position[3] = {10, -3 + row.distance, 0};
        drawn_triangle_count = drawn_vertex_count = 0;
        draw_model(&full->record, origin, position, identity);
        EXPECT_EQ(drawn_triangle_count, row.triangles)
            << "bias " << row.bias << " scale " << row.scale << " distance " << row.distance;
        EXPECT_EQ(drawn_vertex_count, 3);
    }
    // A view that shows things twice as large (a zoomed camera) keeps each
    // level until twice the distance; one half as large takes it at half.
    struct view_row {
        float size, distance;
        int triangles;
    };
    const view_row zoomed[] = {{2, 3.9f, 4}, {2, 4, 2}, {2, 16, 1}, {0.5f, 0.9f, 4}, {0.5f, 1, 2}, {0.5f, 4, 1}};
    model_lod_bias = 0;
    model_lod_scale = 1;
    for (const view_row& row : zoomed) {
        set_model_view_size(reference_view_pixels_per_foot * row.size);
        const float position[3] = {10, -3 + row.distance, 0};
        drawn_triangle_count = drawn_vertex_count = 0;
        draw_model(&full->record, origin, position, identity);
        EXPECT_EQ(drawn_triangle_count, row.triangles) << "view size " << row.size << " distance " << row.distance;
    }
    set_model_view_size(reference_view_pixels_per_foot);
}

TEST_F(model_draw, LitPassStopsAtTheReflectiveMeshWhichOnlyTheReflectivePassDraws) {
    mesh_ptr first = counted(1), shiny = counted(2, -1.0f), third = counted(4);
    first->record.next_mesh = &shiny->record;
    shiny->record.next_mesh = &third->record;
    first->record.reflective = 1;
    draw_model(&first->record, origin, origin, identity);
    EXPECT_EQ(drawn_triangle_count, 1);
    draw_model_reflections(&first->record, origin, origin, identity);
    EXPECT_EQ(drawn_triangle_count, 1 + 2);
    EXPECT_EQ(drawn_vertex_count, 3 + 3);

    EXPECT_EQ(is_model_transparent(&first->record), 1);
    reflections_enabled = 0;
    EXPECT_EQ(is_model_transparent(&first->record), 0);
    reflections_enabled = 1;
    EXPECT_EQ(is_model_transparent(&third->record), 0);
}

TEST_F(model_draw, EveryDrawingPathPutsTheMeshOnScreen) {
    enum path { arrays, immediate, display_list };
    for (path p : {arrays, immediate, display_list}) {
        glClear(GL_COLOR_BUFFER_BIT);
        mesh_ptr mesh = left_half();
        no_vertex_arrays = p == immediate;
        GLuint list = p == display_list ? compile_display_list(*mesh) : 0;
        if (list) {
            // The list holds the mesh as compiled; the arrays no longer matter.
            for (float& x : mesh->positions) x = 5;
        }
        draw_model(&mesh->record, origin, origin, identity);
        EXPECT_EQ(left_pixel(), white) << "path " << p;
        EXPECT_EQ(right_pixel(), black) << "path " << p;
        if (list) glDeleteLists(list, 1);
    }
    EXPECT_EQ(drawn_triangle_count, 3 * 2);
}

TEST_F(model_draw, LitPassSetsSpecularColourAndShininessFromTheMesh) {
    struct case_row {
        float kind, shininess;
    };
    for (case_row row : {case_row{0, 0.125f}, case_row{0.1f, 0.125f}, case_row{64, 64}, case_row{-3, 0.125f}}) {
        mesh_ptr mesh = counted(1, row.kind);
        set_colour(*mesh, 0.5f, 0.25f, 1.0f, 0.75f);
        draw_model(&mesh->record, origin, origin, identity);
        float shininess = -1, specular[4] = {};
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
        glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
        EXPECT_FLOAT_EQ(shininess, row.shininess) << "kind " << row.kind;
        EXPECT_FLOAT_EQ(specular[0], 0.5f);
        EXPECT_FLOAT_EQ(specular[1], 0.25f);
        EXPECT_FLOAT_EQ(specular[2], 1.0f);
        EXPECT_FLOAT_EQ(specular[3], 0.75f);
    }
}

TEST_F(model_draw, SelfLitMeshGlowsInItsColourAndTheTrackAmbientReturns) {
    const float global_ambient[3] = {0.1f, 0.15f, 0.2f}, ambient[3] = {0.3f, 0.4f, 0.5f};
    set_model_ambient(global_ambient, ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float one[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
    mesh_ptr mesh = left_half(-2.0f);
    set_colour(*mesh, 1.0f, 0.5f, 0.25f, 0.5f);
    draw_model(&mesh->record, origin, origin, identity);
    // Only light 0's ambient, the mesh's colour, lights it.
    expect_near_colour(left_pixel(), {255, 128, 64});

    float model_ambient[4], light_ambient[4], diffuse[4], specular[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, light_ambient);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    const float want_model[4] = {0.1f, 0.15f, 0.2f, 1}, want_light[4] = {0.3f, 0.4f, 0.5f, 1};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(model_ambient[c], want_model[c]);
        EXPECT_FLOAT_EQ(light_ambient[c], want_light[c]);
        EXPECT_FLOAT_EQ(diffuse[c], 1.0f);
        EXPECT_FLOAT_EQ(specular[c], c == 3 ? 1.0f : 0.0f);  // left as the self-lit mesh set it
    }
    glDisable(GL_LIGHTING);
    set_model_ambient(default_lighting.global_ambient, default_lighting.ambient);
}

TEST_F(model_draw, ReflectivePassTintsByIntensity) {
    mesh_ptr mesh = left_half(-1.0f);
    set_colour(*mesh, 1.0f, 0.5f, 0.0f, 0.5f);
    draw_model_reflections(&mesh->record, origin, origin, identity);
    expect_near_colour(left_pixel(), {128, 64, 0});
    EXPECT_EQ(right_pixel(), black);
}

TEST_F(model_draw, ReflectivePassWritesEnvironmentCoordinates) {
    // One vertex at the model's origin facing up, seen from three eyes;
    // the third case turns the model a quarter about y.
    struct case_row {
        point camera;
        float orientation[9];
        float s, t;
    };
    const case_row rows[] = {
        {{0, 10, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.5f, 0.5f},    // straight up: the centre
        {{-10, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.75f, 0.5f},  // level along +x
        {{0, 0, -10}, {0, 0, -1, 0, 1, 0, 1, 0, 0}, 0.5f, 0.75f}, // level along +z in the world
    };
    for (const case_row& row : rows) {
        mesh_ptr mesh = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, -1.0f);
        for (int i = 0; i < 3; ++i) {
            mesh->normals[3 * i + 1] = 1;
            mesh->normals[3 * i + 2] = 0;
        }
        const float position[3] = {0, 0, 0};
        draw_model_reflections(&mesh->record, row.camera.data(), position, row.orientation);
        EXPECT_NEAR(mesh->coords[0], row.s, 1e-6) << row.camera[0] << " " << row.camera[2];
        EXPECT_NEAR(mesh->coords[1], row.t, 1e-6) << row.camera[0] << " " << row.camera[2];
    }
    // The environment programs work the coordinates out themselves.
    shaders_active = 1;
    mesh_ptr mesh = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, -1.0f);
    draw_model_reflections(&mesh->record, rows[1].camera.data(), origin, identity);
    EXPECT_EQ(mesh->coords[0], 0.25f);
    EXPECT_EQ(mesh->coords[1], 0.75f);
}

// Bone 1 turns a quarter about z around (1, 0, 0) and moves by (0, 2, 0);
// bone 0 stays put.
const float centres[6] = {0, 0, 0, 1, 0, 0};
const float translations[6] = {0, 0, 0, 0, 2, 0};
const float rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1};

TEST_F(model_draw, SoftwareSkinningMovesVerticesByTheirBones) {
    mesh_ptr mesh = make_mesh({{2, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {0, 1, 2}, 32.0f, 2);
    std::vector<float> rest(mesh->positions.begin() + 9, mesh->positions.end());
    // Vertex 0 hangs on bone 1, vertex 1 half on each.
    mesh->weights[0] = 0, mesh->weights[1] = 1;
    mesh->bone_numbers[1] = 1;
    mesh->weights[4] = 0.5f, mesh->weights[5] = 0.5f;
    mesh->bone_numbers[5] = 1;
    for (int i = 0; i < 3; ++i) {  // rest normals along +x
        mesh->normals[9 + 3 * i] = 1;
        mesh->normals[9 + 3 * i + 2] = 0;
    }
    draw_model_lit(&mesh->record, origin, origin, identity, centres, translations, rotations, 2);
    const float want[9] = {0, 3, 0, 1, 1.5f, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(mesh->positions[i], want[i], 1e-6) << i;
    EXPECT_NEAR(mesh->normals[0], 0, 1e-6);
    EXPECT_NEAR(mesh->normals[1], 1, 1e-6);
    // Half along x, half along y, made unit length again.
    EXPECT_NEAR(mesh->normals[3], 0.70710678f, 1e-6);
    EXPECT_NEAR(mesh->normals[4], 0.70710678f, 1e-6);
    EXPECT_NEAR(mesh->tangents[1], 1, 1e-6);
    EXPECT_EQ(std::vector<float>(mesh->positions.begin() + 9, mesh->positions.end()), rest);

    // A palette of another size leaves the last pose.
    const float other[3] = {0, 9, 0};
    draw_model_lit(&mesh->record, origin, origin, identity, centres, other, rotations, 1);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(mesh->positions[i], want[i], 1e-6) << i;
}

TEST_F(model_draw, SkinnedMeshIsDrawnWhereItsBoneMovedIt) {
    mesh_ptr mesh = left_half(32.0f, 1);
    const float centre[3] = {0, 0, 0}, shift[3] = {1, 0, 0};
    draw_model_lit(&mesh->record, origin, origin, identity, centre, shift, identity, 1);
    EXPECT_EQ(left_pixel(), black);
    EXPECT_EQ(right_pixel(), white);
}

TEST_F(model_draw, ShaderProgramsSkinOnTheCardOnEveryPath) {
    ASSERT_EQ(init_shader_programs(), 1);
    shaders_active = 1;
    // A white texture, and ambient light enough to saturate.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const float one[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, one);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
    glFogf(GL_FOG_DENSITY, 0.0f);  // the programs always fog
    const float centre[3] = {0, 0, 0}, shift[3] = {1, 0, 0};
    enum path { arrays, immediate, display_list };
    for (path p : {arrays, immediate, display_list}) {
        glClear(GL_COLOR_BUFFER_BIT);
        mesh_ptr mesh = left_half(32.0f, 1);
        std::vector<float> before = mesh->positions;
        no_vertex_arrays = p == immediate;
        GLuint list = p == display_list ? compile_display_list(*mesh) : 0;
        use_shader_program(lit_program);
        draw_model_lit(&mesh->record, origin, origin, identity, centre, shift, identity, 1);
        use_shader_program(fixed_function_program);
        EXPECT_EQ(mesh->positions, before) << "skinned in software";
        EXPECT_EQ(left_pixel(), black) << "path " << p;
        EXPECT_GT(right_pixel()[0], 200) << "path " << p;
        if (list) glDeleteLists(list, 1);
    }
    glDeleteTextures(1, &texture);
    delete_shader_programs();
}

TEST_F(model_draw, WireframeOutlinesTheFirstMeshOnly) {
    // A triangle whose left edge runs down the middle of pixel column 16.
    const float x = 16.5f / 32 - 1;
    mesh_ptr outline = make_mesh({{x, -1, 0}, {0.9f, -1, 0}, {x, 0.9f, 0}}, {0, 1, 2});
    mesh_ptr second = left_half();
    outline->record.next_mesh = &second->record;
    draw_mesh_wireframe(&outline->record);
    EXPECT_EQ(pixel(16, 20), white);
    EXPECT_EQ(pixel(24, 20), black);  // inside the triangle
    EXPECT_EQ(pixel(8, 20), black);   // where the second mesh would be
    EXPECT_EQ(drawn_triangle_count, 0);
}

}  // namespace
