// The default bike data read back through the game's own readers: every
// model loads without complaint, with its lit meshes before its reflective
// ones, sits on its body inside the bike, the wheels as round as the
// definitions' tyres, the rider in the skeleton's rest pose on its bones;
// every bike skin carries its plate colours.
#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/model.h"
#include "sim/bike_info.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "tools/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

const scratch_search_folders folders = use_scratch_search_folders("bike-data");

struct bike_data : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(write_default_data(folders.data)); }
    int mark = message_ring_next;
};

// The data names of the generated models ("x.zq.gz" serves "@x.zq"); their
// detail levels ("x_lod5.zq.gz") load with them. The bike and rider models:
// every model of the data but the track objects'.
std::vector<std::string> model_names() {
    std::set<std::string> objects;
    for (const data_member& m : track_object_members()) objects.insert(m.name);
    std::vector<std::string> names;
    for (const data_member& m : default_data_members())
        if (m.name.ends_with(".zq.gz") && m.name.find("_lod") == std::string::npos && !objects.count(m.name))
            names.push_back("@" + m.name.substr(0, m.name.size() - 3));
    return names;
}

struct bounds {
    std::array<float, 3> low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    void add(const float* p) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
};

bounds bounds_of(const model& head) {
    bounds b;
    for (const model* m = &head; m; m = m->next_mesh)
        for (int i = 0; i < m->vertex_count; ++i) b.add(m->positions + 3 * i);
    return b;
}

TEST_F(bike_data, EveryModelLoadsWithItsLitMeshesFirst) {
    const std::vector<std::string> names = model_names();
    ASSERT_GE(names.size(), 40u * 6u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        model* head = load_model(name.c_str());
        ASSERT_NE(head, nullptr);
        bool reflective_seen = false;
        int triangles = 0;
        for (const model* m = head; m; m = m->next_mesh) {
            EXPECT_GT(m->triangle_count, 0);
            triangles += m->triangle_count;
            if (m->kind == -1) reflective_seen = true;
            else EXPECT_FALSE(reflective_seen) << "a lit mesh after a reflective one is never drawn";
            for (int i = 0; i < m->vertex_count; ++i) {
                const float* n = m->normals + 3 * i;
                EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-3f);
                for (int k = 0; k < 2; ++k) {
                    EXPECT_GE(m->texture_coords[2 * i + k], 0.0f);
                    EXPECT_LE(m->texture_coords[2 * i + k], 1.0f);
                }
            }
        }
        EXPECT_GE(triangles, 40);
        EXPECT_LE(triangles, 3000);
    }
    // No degenerate triangles, no bone warnings.
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
}

// Each rigid part at its body's rest position lies within the bike, and the
// wheels reach exactly the tyre's outer radius of the definitions.
TEST_F(bike_data, RigidPartsSitOnTheirBodiesInsideTheBike) {
    const bike_info& info = *bike_info_list[0];
    struct body {
        const char* suffix;
        const float* position;
    } bodies[] = {
        {"_frame.zq", info.frame_position},         {"_side_plates.zq", info.frame_position},
        {"_fork_upper.zq", info.fork_upper_position}, {"_front_plate.zq", info.fork_upper_position},
        {"_fork_lower.zq", info.fork_lower_position}, {"_swingarm.zq", info.swingarm_position},
        {"@front_wheel.zq", info.front_wheel.centre}, {"@rear_wheel.zq", info.rear_wheel.centre},
    };
    int checked = 0;
    for (const std::string& name : model_names()) {
        for (const body& b : bodies) {
            if (!name.ends_with(b.suffix)) continue;
            SCOPED_TRACE(name);
            ++checked;
            const bounds box = bounds_of(*load_model(name.c_str()));
            const float envelope_low[3] = {-1.3f, -0.1f, -0.3f}, envelope_high[3] = {1.3f, 4.3f, 7.2f};
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(box.low[k] + b.position[k], envelope_low[k]) << "axis " << k;
                EXPECT_LE(box.high[k] + b.position[k], envelope_high[k]) << "axis " << k;
            }
        }
    }
    EXPECT_EQ(checked, static_cast<int>(model_names().size()) - 4);  // all but the rider's four

    for (const wheel_geometry* wheel : {&info.front_wheel, &info.rear_wheel}) {
        const model* m = load_model(wheel == &info.front_wheel ? "@front_wheel.zq" : "@rear_wheel.zq");
        float reach = 0, width = 0;
        for (const model* mesh = m; mesh; mesh = mesh->next_mesh)
            for (int i = 0; i < mesh->vertex_count; ++i) {
                const float* p = mesh->positions + 3 * i;
                reach = std::max(reach, std::hypot(p[1], p[2]));
                width = std::max(width, std::fabs(p[0]));
            }
        EXPECT_NEAR(reach, wheel->ring_radius + wheel->tyre_radius, 0.01f);
        EXPECT_LT(width, 0.5f);
    }
}

// The bone that carries most of a vertex.
int main_bone(const model& mesh, int i) {
    const float* w = mesh.weights + 4 * i;
    return mesh.bone_numbers[4 * i + (std::max_element(w, w + 4) - w)];
}

TEST_F(bike_data, TheRiderStandsInTheSkeletonsRestPoseOnItsBones) {
    const bike_info& info = *bike_info_list[0];
    const float hand_x = info.skeleton_rest[3] + info.forearm_length;
    const float foot_y = info.skeleton_rest[16] - info.shin_length;
    for (const char* name : {"@rider_body.zq", "@rider_body_fp.zq"}) {
        SCOPED_TRACE(name);
        const model* body = load_model(name);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->bone_count, 9);
        // The hands reach the ends of the forearms, the soles the ends of the shins.
        struct extreme {
            float value;
            int bone;
        } left{1e9f, -1}, right{-1e9f, -1}, bottom{1e9f, -1};
        for (const model* m = body; m; m = m->next_mesh)
            for (int i = 0; i < m->vertex_count; ++i) {
                const float* p = m->positions + 3 * m->vertex_count + 3 * i;  // the rest pose
                if (p[0] < left.value) left = {p[0], main_bone(*m, i)};
                if (p[0] > right.value) right = {p[0], main_bone(*m, i)};
                if (p[1] < bottom.value) bottom = {p[1], main_bone(*m, i)};
            }
        EXPECT_EQ(left.bone, 0);
        EXPECT_EQ(right.bone, 1);
        EXPECT_TRUE(bottom.bone == 4 || bottom.bone == 5) << bottom.bone;
        EXPECT_NEAR(right.value, hand_x, 0.2f);
        EXPECT_NEAR(-left.value, hand_x, 0.2f);
        EXPECT_NEAR(bottom.value, foot_y, 0.2f);
    }
    // The number on the back moves with the pelvis, behind the torso.
    const model* plate = load_model("@rider_plate.zq");
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->bone_count, 9);
    for (int i = 0; i < plate->vertex_count; ++i) {
        EXPECT_EQ(main_bone(*plate, i), 8);
        EXPECT_GT(plate->positions[3 * i + 2], 0.2f);
    }
    // The helmet sits over the neck point it is drawn at.
    const bounds head = bounds_of(*load_model("@rider_head.zq"));
    EXPECT_LT(head.low[1], 0.0f);
    EXPECT_GT(head.high[1], 0.6f);
    EXPECT_LT(head.low[2], -0.4f);  // the chin and peak ahead
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::max(-head.low[k], head.high[k]), 1.0f);
}

TEST_F(bike_data, EveryBikeSkinCarriesItsPlateColours) {
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        SCOPED_TRACE(info->parts.bike_skin);
        unsigned char* pixels = nullptr;
        char* text = nullptr;
        int w = 0, h = 0, channels = 0;
        ASSERT_EQ(read_png_texture(info->parts.bike_skin, pixels, w, h, channels, text), 1);
        EXPECT_EQ(w, 256);
        EXPECT_EQ(h, 256);
        ASSERT_NE(text, nullptr);
        for (const char* tag : {"[numberbackground:", "[numberforeground:"}) {
            const char* found = std::strstr(text, tag);
            float r, g, b;
            ASSERT_NE(found, nullptr) << tag;
            EXPECT_EQ(std::sscanf(found + std::strlen(tag), "%f,%f,%f", &r, &g, &b), 3) << tag;
        }
        free_memory(pixels);
        free_memory(text);
    }
}

}  // namespace
