// The ray-tracer export of a model: the exact mesh2 text, bare for one mesh
// and in a union for several.
#include "core/model.h"
#include "support/support.h"
#include "tools/zq_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Lets a unique_ptr release the model through free_model however the function is left.
struct model_deleter {
    void operator()(model* m) const { free_model(m); }
};

std::string exported(const std::string& dir, std::span<const zq_mesh_source> meshes) {
    // Static, so the folders are set up by the first call and stay in place for later ones.
    [[maybe_unused]] static const scratch_search_folders folders = use_scratch_search_folders("pov-folders");
    std::string source = dir + "/model.zq";
    std::string scene = dir + "/model.pov";
    // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
    // function that returns a string.
    EXPECT_EQ(save_zq_model(source.c_str(), {1, 0, "none", meshes}), 1);
    std::unique_ptr<model, model_deleter> m(read_zq_model(source.c_str()));
    EXPECT_TRUE(m);
    // The empty text then fails the caller's comparison as well.
    if (!m) return {};
    file_handle stream(open_file(scene.c_str(), "wb"));
    export_pov_model(*m, stream.get());
    // Closes the file before it is read back; text still buffered in the stream would otherwise be
    // missing.
    stream.reset();
    return read_whole_file(scene);
}

// One vertex and no triangles.
const zq_vertex point[1] = {{{1.5f, -2, 0.25f}, {0, 1, 0}, {0.25f, 0.25f}}};
// The second texture coordinate is written as one minus its value, so the pair 0.25, 0.25 becomes
// 0.25, 0.75. With no triangles the face list is still written, with a count of 0.
const char* const point_text =
    "mesh2 {\n"
    "\tvertex_vectors {\n\t\t1\n\t\t<1.500000,-2.000000,0.250000>\n\t}\n"
    "\tnormal_vectors {\n\t\t1\n\t\t<0.000000,1.000000,0.000000>\n\t}\n"
    "\tuv_vectors {\n\t\t1\n\t\t<0.250000,0.750000>\n\t}\n"
    "\tface_indices {\n\t\t0\n\t}\n"
    "}\n";

TEST(PovExport, OneMeshIsABareObject) {
    const zq_mesh_source mesh{8.0f, 1.0f, {1, 1, 1}, point, {}, {}};
    EXPECT_EQ(exported(make_scratch_dir("pov-one"), {&mesh, 1}), point_text);
}

TEST(PovExport, SeveralMeshesGoInAUnion) {
    const zq_vertex corner[3] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {0, 1}},
    };
    const int triangles[3] = {0, 1, 2};
    const zq_mesh_source meshes[2] = {
        {8.0f, 1.0f, {1, 1, 1}, corner, {}, triangles},
        {8.0f, 1.0f, {1, 1, 1}, point, {}, {}},
    };
    // A comma follows each vector except the last of its list. The second texture coordinates 0, 0
    // and 1 come out as 1, 1 and 0. The point's text is the same inside the union as on its own.
    EXPECT_EQ(exported(make_scratch_dir("pov-union"), meshes),
              std::string("union {\n"
                          "mesh2 {\n"
                          "\tvertex_vectors {\n\t\t3\n"
                          "\t\t<0.000000,0.000000,0.000000>,\n"
                          "\t\t<1.000000,0.000000,0.000000>,\n"
                          "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
                          "\tnormal_vectors {\n\t\t3\n"
                          "\t\t<0.000000,0.000000,1.000000>,\n"
                          "\t\t<0.000000,0.000000,1.000000>,\n"
                          "\t\t<0.000000,0.000000,1.000000>\n\t}\n"
                          "\tuv_vectors {\n\t\t3\n"
                          "\t\t<0.000000,1.000000>,\n"
                          "\t\t<1.000000,1.000000>,\n"
                          "\t\t<0.000000,0.000000>\n\t}\n"
                          "\tface_indices {\n\t\t1\n"
                          "\t\t<0,1,2>\n\t}\n"
                          "}\n") +
                  point_text + "}\n");
}

}  // namespace
