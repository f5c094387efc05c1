// ZQ model files: what the tools' writer writes reads back as the same
// meshes, materials and weights; the weight, tangent, triangle and density
// rules; and bad files, which give a message and no model.
#include "core/messages.h"
#include "core/model.h"
#include "support/support.h"
#include "tools/zq_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes models into a scratch folder, either through the tools' writer or as raw text, loads them
// again and compares the loaded arrays with the sources they came from. A test gets a path from
// save or write, hands it to read, and walks the result from the head mesh along next_mesh.
// Messages go through a shared ring, so the fixture notes the ring's position when it is built and
// count_messages looks at what was added since. That position has to be taken before the load
// whose messages are counted.
struct model_file : ::testing::Test {
    std::string dir = make_scratch_dir("model");
    int mark = message_ring_next;

    // The file index is built over empty folders, so it reports nothing.
    static void SetUpTestSuite() { use_scratch_search_folders("model-folders"); }

    // EXPECT is used because gtest's ASSERT macros need a function returning void; after a failed
    // save the test still goes on to read the path. The seed is taken from the file on disk, so it
    // holds the exact bytes the writer produced.
    std::string save(const std::string& file, const zq_model_source& source) {
        std::string path = dir + "/" + file;
        EXPECT_EQ(save_zq_model(path.c_str(), source), 1);
        add_fuzz_seed("zq", read_whole_file(path));
        return path;
    }
    std::string write(const std::string& file, const std::string& text) {
        std::string path = dir + "/" + file;
        write_whole_file(path, text);
        add_fuzz_seed("zq", text);
        return path;
    }
    // Counts lines containing the part, not occurrences, so a line holding it twice counts once. A
    // partial match lets a test leave out the path or any other tail of the message.
    int count_messages(const std::string& part) const {
        std::vector<std::string> lines = messages_since(mark);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                               [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

// unique_ptr calls this for non-null pointers only, so a failed load never reaches free_model.
struct model_deleter {
    void operator()(model* m) const { free_model(m); }
};
using model_ptr = std::unique_ptr<model, model_deleter>;

// A null result becomes an empty pointer, which is what the tests for bad files check with
// EXPECT_FALSE.
model_ptr read(const std::string& path) { return model_ptr(read_zq_model(path.c_str())); }

// Lists the chain in order, so index k here matches mesh k of the source. The pointers are
// borrowed: they hold only while the model_ptr of the head lives. A null head gives an empty list.
std::vector<model*> meshes_of(model* head) {
    std::vector<model*> meshes;
    for (model* m = head; m; m = m->next_mesh) meshes.push_back(m);
    return meshes;
}

// A unit square in the xy plane, u along x and v along y as the file stores them.
const zq_vertex square[4] = {
    {{0, 0, 0}, {0, 0, 1}, {0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {1, 0}},
    {{1, 1, 0}, {0, 0, 1}, {1, 1}},
    {{0, 1, 0}, {0, 0, 1}, {0, 1}},
};
// Both triangles share the diagonal 0-2 and run counter-clockwise seen from +z, the side the
// normals point to.
const int square_triangles[6] = {0, 1, 2, 0, 2, 3};

// Two feet wide and high, the texture once over it: 0.5 per foot both ways.
const zq_vertex big_triangle[3] = {
    {{0, 0, 0}, {0, 1, 0}, {0, 0}},
    {{2, 0, 0}, {0, 1, 0}, {1, 0}},
    {{0, 0, -2}, {0, 1, 0}, {0, 1}},
};
const int one_triangle[3] = {0, 1, 2};

// Compares floats exactly, since a round trip must not lose a digit. The pose selects a block of
// positions and normals; texture coordinates exist once per mesh and take no offset. A wrong
// vertex count leaves just this helper, before any array is indexed, and the calling test goes on.
void expect_vertices(const model& mesh, std::span<const zq_vertex> vertices, int pose) {
    ASSERT_EQ(mesh.vertex_count, static_cast<int>(vertices.size()));
    // Poses lie one after another with three floats per vertex: with 4 vertices, pose 1 starts at
    // float 12.
    size_t offset = 3 * vertices.size() * pose;
    for (size_t i = 0; i < vertices.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(mesh.positions[offset + 3 * i + c], vertices[i].position[c]) << "vertex " << i;
            EXPECT_EQ(mesh.normals[offset + 3 * i + c], vertices[i].normal[c]) << "vertex " << i;
        }
        EXPECT_EQ(mesh.texture_coords[2 * i], vertices[i].uv[0]);
        // The loader turns v over, so a stored v of 0 is expected as 1 and a stored 2.5 as -1.5.
        EXPECT_EQ(mesh.texture_coords[2 * i + 1], 1.0f - vertices[i].uv[1]);
    }
}

// The length comes from the loaded triangle_count, so triangles dropped while loading do not show
// up here.
std::vector<int> triangles_of(const model& mesh) {
    return std::vector<int>(mesh.triangles, mesh.triangles + 3 * mesh.triangle_count);
}

TEST_F(model_file, WrittenMeshesReadBackWithMaterialsAndWeights) {
    // Odd values that only survive a round trip when every digit does.
    const zq_vertex odd[3] = {
        {{0.1f, -2.5e-7f, 1234.567f}, {0.6f, 0.8f, 0}, {0.3333333f, 0.7f}},
        {{-3.75f, 0.2f, 9.999999f}, {0, -1, 0}, {-0.25f, 2.5f}},
        {{1e-3f, 42, -0.015625f}, {1, 0, 0}, {1, 0}},
    };
    // Bones 0..2 per vertex: one bone, two bones, all three.
    const float square_weights[12] = {0, 2, 0, 0.3f, 0.1f, 0, 1, 1, 2, 0, 0, 0.5f};
    const float odd_weights[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The fields are kind, intensity, colour, vertices, weights and triangles. One positive and
    // one negative kind are used because the loader treats their intensity differently.
    const zq_mesh_source meshes[2] = {
        {16.0f, 1.0f, {0.25f, 0.5f, 0.75f}, square, square_weights, square_triangles},
        {-2.0f, 0.6f, {0.9f, 0.1f, 0.2f}, odd, odd_weights, one_triangle},
    };
    // File version 2 with three bones per vertex; the weight arrays therefore need 3 floats for
    // each vertex, 12 for the square and 9 for the odd triangle.
    zq_model_source source{2, 3, "rider", meshes};
    model_ptr m = read(save("skinned.zq", source));
    ASSERT_TRUE(m);
    std::vector<model*> chain = meshes_of(m.get());
    ASSERT_EQ(chain.size(), 2u);

    for (size_t k = 0; k < 2; ++k) {
        const model& mesh = *chain[k];
        SCOPED_TRACE(k);
        // The name is the path the model was read from, on later meshes too, and not the word in
        // the bone header.
        EXPECT_STREQ(get_model_name(mesh), (dir + "/skinned.zq").c_str());
        EXPECT_EQ(mesh.kind, meshes[k].kind);
        EXPECT_EQ(mesh.bone_count, 3);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh.colour[c], meshes[k].colour[c]);
        // Right after loading, poses 0 and 1 both hold the file's vertices.
        expect_vertices(mesh, meshes[k].vertices, 0);
        expect_vertices(mesh, meshes[k].vertices, 1);  // the rest pose
        EXPECT_EQ(triangles_of(mesh), std::vector<int>(meshes[k].triangles.begin(), meshes[k].triangles.end()));
    }
    EXPECT_EQ(chain[0]->intensity, 1.0f);  // an ordinary mesh ignores the file's value
    EXPECT_EQ(chain[1]->intensity, 0.6f);
    // Kind -2 keeps its own intensity but does not set the flag; the next test shows kind -1 doing
    // so.
    EXPECT_EQ(m->reflective, 0);

    // Each weight in the first free slot, then normalised.
    const std::array<float, 16> weights = {1, 0, 0, 0, 0.75f, 0.25f, 0, 0, 0.25f, 0.25f, 0.5f, 0, 1, 0, 0, 0};
    // Vertex 1 has 0.3 and 0.1, which sum to 0.4 and become 0.75 and 0.25 on bones 0 and 1. Vertex
    // 3 has weight on bone 2 alone, so that bone takes slot 0 with weight 1. Unused slots hold
    // bone 0 with weight 0.
    const std::array<int, 16> bones = {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 2, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(chain[0]->weights[i], weights[i]) << i;
        EXPECT_EQ(chain[0]->bone_numbers[i], bones[i]) << i;
    }
    EXPECT_EQ(count_messages("Warning"), 0);
}

TEST_F(model_file, ReflectiveLaterMeshMarksTheHead) {
    const zq_mesh_source meshes[2] = {
        {8.0f, 0.5f, {1, 1, 1}, square, {}, square_triangles},
        {-1.0f, 0.4f, {0.5f, 0.5f, 1}, big_triangle, {}, one_triangle},
    };
    model_ptr m = read(save("chrome.zq", {1, 0, "none", meshes}));
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->next_mesh);
    // The head has the ordinary kind 8, so its flag can only come from the second mesh. Looking at
    // the head is enough to learn that something in the chain is reflective.
    EXPECT_EQ(m->reflective, 1);
    EXPECT_EQ(m->next_mesh->reflective, 1);
    EXPECT_EQ(m->next_mesh->intensity, 0.4f);
    EXPECT_EQ(m->bone_count, 0);
    // Without bones the weight arrays are null, so bone_count has to be looked at before they are
    // indexed.
    EXPECT_EQ(m->weights, nullptr);
    EXPECT_EQ(m->bone_numbers, nullptr);
}

TEST_F(model_file, LegacyFileIsOneWhiteMesh) {
    // Kind, intensity and colour are zero here and differ from what is expected below, which shows
    // that the loader supplies 32, 1 and white itself for this format.
    const zq_mesh_source mesh{0.0f, 0.0f, {0, 0, 0}, square, {}, square_triangles};
    model_ptr m = read(save("old.zq", {0, 0, "none", {&mesh, 1}}));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->next_mesh, nullptr);
    EXPECT_EQ(m->kind, 32.0f);
    EXPECT_EQ(m->intensity, 1.0f);
    for (float c : m->colour) EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(m->bone_count, 0);
    expect_vertices(*m, square, 0);
    EXPECT_EQ(triangles_of(*m), std::vector<int>(std::begin(square_triangles), std::end(square_triangles)));
}

TEST_F(model_file, UnusedBonesAndFifthInfluence) {
    // A vertex without weights leans on bone 0 alone; of five influences the
    // newest always replaces the smallest, even when it is smaller still.
    const zq_vertex v[3] = {square[0], square[1], square[2]};
    // Five weights per vertex: none for vertex 0, and the same five for vertices 1 and 2.
    const float w[15] = {0, 0, 0, 0, 0, 0.1f, 0.4f, 0.3f, 0.2f, 0.05f, 0.1f, 0.4f, 0.3f, 0.2f, 0.05f};
    const zq_mesh_source mesh{4.0f, 1.0f, {1, 1, 1}, v, w, one_triangle};
    model_ptr m = read(save("five.zq", {2, 5, "bones", {&mesh, 1}}));
    ASSERT_TRUE(m);
    for (int s = 0; s < 4; ++s) {
        // With nothing to normalise, the four slots share the weight equally, so it still sums to
        // 1.
        EXPECT_EQ(m->weights[s], 0.25f);
        EXPECT_EQ(m->bone_numbers[s], 0);
    }
    for (int i = 1; i < 3; ++i) {
        const float* weights = m->weights + 4 * i;
        const int* bones = m->bone_numbers + 4 * i;
        // Bones 0 to 3 fill the slots with 0.1, 0.4, 0.3 and 0.2. Bone 4 then takes slot 0, where
        // the smallest, 0.1, was, although its own weight is 0.05.
        EXPECT_EQ(std::vector<int>(bones, bones + 4), (std::vector<int>{4, 1, 2, 3}));
        const float expected[4] = {0.05f, 0.4f, 0.3f, 0.2f};
        // Normalising uses the sum of what was kept, 0.05 + 0.4 + 0.3 + 0.2 = 0.95, not the sum of
        // all five.
        for (int s = 0; s < 4; ++s) EXPECT_NEAR(weights[s], expected[s] / 0.95f, 1e-6f);
    }
    // Two vertices go over the limit, yet the file gives a single warning.
    EXPECT_EQ(count_messages("Warning: vertex with more than 4 bone influences in '"), 1);
}

TEST_F(model_file, BadAndDegenerateTrianglesAreDroppedAndCountedOncePerFile) {
    // Out of range (3, -1), zero area (a repeated corner, a straight line),
    // and good ones whose order must survive.
    const zq_vertex line[4] = {square[0], square[1], {{2, 0, 0}, {0, 0, 1}, {0, 0}}, square[2]};
    // With four vertices the valid indices are 0 to 3, so the triangles with 4 and -1 go. So do
    // 0,0,1 with its repeated corner and 0,1,2, whose corners all lie on the x axis. Triangles
    // 0,1,3 and 1,2,3 stay.
    const int first[18] = {0, 1, 3, 0, 1, 4, -1, 1, 3, 0, 0, 1, 0, 1, 2, 1, 2, 3};
    // The first triangle has its corners in reverse order and must come back that way; index 9 is
    // out of range.
    const int second[6] = {0, 2, 1, 0, 1, 9};
    const zq_mesh_source meshes[2] = {
        {8.0f, 1.0f, {1, 1, 1}, line, {}, first},
        {8.0f, 1.0f, {1, 1, 1}, big_triangle, {}, second},
    };
    model_ptr m = read(save("holes.zq", {1, 0, "none", meshes}));
    ASSERT_TRUE(m);
    EXPECT_EQ(triangles_of(*m), (std::vector<int>{0, 1, 3, 1, 2, 3}));
    EXPECT_EQ(triangles_of(*m->next_mesh), (std::vector<int>{0, 2, 1}));
    std::vector<std::string> lines = messages_since(mark);
    ASSERT_EQ(lines.size(), 1u);
    // Four dropped from the first mesh and one from the second, added up in one message.
    EXPECT_EQ(lines[0], "5 degenerate triangles deleted in " + dir + "/holes.zq");
}

TEST_F(model_file, TangentsFollowTheTextureAndFallBack) {
    // Vertex 3 is in no triangle; the second triangle maps every corner to
    // the same texel, so only its longer edge gives a direction.
    const zq_vertex v[7] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 1, 0}, {0, 0, 1}, {0, 1}},
        {{5, 5, 5}, {0, 0, 1}, {0, 0}}, {{0, 0, 3}, {1, 0, 0}, {0.5f, 0.5f}}, {{0, 0, 4}, {1, 0, 0}, {0.5f, 0.5f}},
        {{0, 3, 3}, {1, 0, 0}, {0.5f, 0.5f}},
    };
    const int t[6] = {0, 1, 2, 4, 5, 6};
    const zq_mesh_source mesh{8.0f, 1.0f, {1, 1, 1}, v, {}, t};
    model_ptr m = read(save("tangents.zq", {1, 0, "none", {&mesh, 1}}));
    ASSERT_TRUE(m);
    auto tangent = [&](int i) { return std::vector<float>(m->tangents + 3 * i, m->tangents + 3 * i + 3); };
    // u grows along x; with v turned over, the kept tangent points along -x.
    EXPECT_EQ(tangent(0), (std::vector<float>{-1, 0, 0}));
    EXPECT_EQ(tangent(2), (std::vector<float>{-1, 0, 0}));
    // A vertex that no triangle uses gets the x axis as its tangent.
    EXPECT_EQ(tangent(3), (std::vector<float>{1, 0, 0}));
    // Edge 4->6 is longer than 4->5.
    for (int i = 4; i < 7; ++i) {
        // Edge 4->6 is (0, 3, 0) and becomes (0, 1, 0) at unit length. Just the two edges leaving
        // the first corner compete: 5->6, which is (0, 3, -1), is longer still but is not taken.
        EXPECT_FLOAT_EQ(tangent(i)[0], 0) << i;
        EXPECT_FLOAT_EQ(tangent(i)[1], 1) << i;
        EXPECT_FLOAT_EQ(tangent(i)[2], 0) << i;
    }
}

TEST_F(model_file, DensityIsTheLargestOverEveryMesh) {
    // The square packs the texture once per foot, but only along u; an edge
    // shorter than 1/16 ft counts for nothing, however much it stretches.
    const zq_vertex sliver[3] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{0.05f, 0, 0}, {0, 0, 1}, {100, 0}}, {{0, 4, 0}, {0, 0, 1}, {0, 1}}};
    // The stored v is 0 at all four corners, so this mesh adds a density of 1 along u and nothing
    // along v.
    const zq_vertex wide[4] = {square[0], {{1, 0, 0}, {0, 0, 1}, {1, 0}}, {{1, 1, 0}, {0, 0, 1}, {1, 0}},
                               {{0, 1, 0}, {0, 0, 1}, {0, 0}}};
    const zq_mesh_source meshes[3] = {
        {8.0f, 1.0f, {1, 1, 1}, big_triangle, {}, one_triangle},
        {8.0f, 1.0f, {1, 1, 1}, wide, {}, square_triangles},
        {8.0f, 1.0f, {1, 1, 1}, sliver, {}, one_triangle},
    };
    model_ptr m = read(save("density.zq", {1, 0, "none", meshes}));
    ASSERT_TRUE(m);
    std::vector<model*> chain = meshes_of(m.get());
    ASSERT_EQ(chain.size(), 3u);
    // The edge from corner 1 to corner 2 covers 100 in u over about 4.0003 ft, roughly 25 per
    // foot. Had the 0.05 ft edge counted, the result would be 2000.
    EXPECT_FLOAT_EQ(chain[2]->density_s, 100.0f / std::sqrt(0.05f * 0.05f + 16.0f));
    EXPECT_FLOAT_EQ(chain[2]->density_t, 0.25f);
    EXPECT_FLOAT_EQ(chain[1]->density_s, chain[2]->density_s);  // the largest of itself and later meshes
    EXPECT_FLOAT_EQ(chain[1]->density_t, 0.25f);
    // The head ends up with the maximum for the whole model: u from the sliver and v from the big
    // triangle, the largest of 0.5, 0 and 0.25.
    EXPECT_FLOAT_EQ(m->density_s, chain[2]->density_s);
    EXPECT_FLOAT_EQ(m->density_t, 0.5f);

    int width = 0, height = 0;
    model_texture_size(*m, 64.0f, width, height);
    // The size is the given number divided by the density, cut to a whole number: 64 / 24.998
    // gives 2, and 64 / 0.5 gives 128.
    EXPECT_EQ(width, static_cast<int>(64.0f / m->density_s));
    EXPECT_EQ(height, 128);
    // Both quotients, about 40000 and 2000000, exceed the limit of 8192 and are held to it.
    model_texture_size(*m, 1e6f, width, height);
    EXPECT_EQ(width, 8192);
    EXPECT_EQ(height, 8192);
}

TEST_F(model_file, TruncatedFileKeepsTheMeshesBeforeTheCut) {
    const zq_mesh_source meshes[2] = {
        {8.0f, 1.0f, {1, 1, 1}, square, {}, square_triangles},
        {8.0f, 1.0f, {1, 1, 1}, big_triangle, {}, one_triangle},
    };
    std::string whole = read_whole_file(save("whole.zq", {1, 0, "none", meshes}));
    // This is the header of the second mesh: kind, intensity, three colours, 3 vertices, 1
    // triangle. The first mesh has 4 vertices and 2 triangles, so the search cannot stop at its
    // header.
    size_t second = whole.find("8 1 1 1 1 3 1");
    ASSERT_NE(second, std::string::npos);

    // Cutting four bytes breaks the last triangle. The second mesh is then left out whole,
    // although its vertices were complete.
    model_ptr m = read(write("cut-late.zq", whole.substr(0, whole.size() - 4)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->next_mesh, nullptr);
    EXPECT_EQ(count_messages("Bad model file '" + dir + "/cut-late.zq'"), 1);

    // Ten bytes before the second header lies inside the first mesh's triangles, so no complete
    // mesh is left to return.
    EXPECT_FALSE(read(write("cut-early.zq", whole.substr(0, second - 10))));
    EXPECT_EQ(count_messages("Bad model file '" + dir + "/cut-early.zq'"), 1);
}

TEST_F(model_file, BadFilesGiveAMessageAndNoModel) {
    struct bad_case {
        const char* what;
        std::string text;
    };
    const bad_case cases[] = {
        {"magic without version", "ZQ\n8 1 1 1 1 0 0\n"},
        {"not the magic", "ZX1\n"},
        {"unknown version", "ZQ3\n8 1 1 1 1 0 0\n"},
        {"bone header without word", "ZQ2\n4\n"},
        {"negative bone count", "ZQ2\n-3 rider\n8 1 1 1 1 0 0\n"},
        {"absurd bone count", "ZQ2\n2000000000 rider\n8 1 1 1 1 1 0\n0 0 0 0 0 1 0 0\n"},
        {"negative vertex count", "ZQ1\n8 1 1 1 1 -1 0\n"},
        {"negative triangle count", "ZQ1\n8 1 1 1 1 0 -2147483648\n"},
        {"mesh header cut short", "ZQ1\n8 1 1 1\n"},
        {"counts beyond the data", "ZQ1\n8 1 1 1 1 100000 1\n0 0 0 0 0 1 0 0\n"},
        {"weights beyond the data", "ZQ2\n900 rider\n8 1 1 1 1 3 0\n0 0 0 0 0 1 0 0 1\n"},
        {"absurd counts", "ZQ1\n8 1 1 1 1 2147483647 2147483647\n"},
        {"absurd legacy counts", "2000000000 2000000000\n"},
        {"legacy without header", "hello\n"},
        {"legacy negative count", "-5 0\n"},
        {"legacy cut short", "3 1\n0 0 0 0 0 1 0 0\n0 0 0 0 0 1\n"},
        {"number missing in a triangle", "ZQ1\n8 1 1 1 1 3 1\n0 0 0 0 0 1 0 0 1 0 0 0 0 1 1 0 0 1 0 0 0 1 0 1\n0 1 x\n"},
        {"empty file", ""},
        {"version 1 without meshes", "ZQ1\n"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one path and so one message text; without moving the mark, the second
        // case would already count 2.
        mark = message_ring_next;
        std::string path = write("bad.zq", c.text);
        EXPECT_FALSE(read(path));
        EXPECT_EQ(count_messages("Bad model file '" + path + "'"), 1);
    }
    EXPECT_FALSE(read(dir + "/missing.zq"));
}

}  // namespace
