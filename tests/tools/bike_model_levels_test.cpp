// The detail levels of the default bike and rider models: each level a
// coarser copy named for the model cache's distance rule, far fewer
// triangles far away, the same bytes on every run, and through the game's
// model cache the level each eye distance chooses.
#include "core/globals.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "sim/bike_info.h"
#include "support/support.h"
#include "tools/bike_models.h"
#include "tools/default_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Built during static initialisation, so the search folders stand before the suite writes its data
// set into folders.data and before load_model looks for a part.
const scratch_search_folders folders = use_scratch_search_folders("bike-model-levels");

// Follows next_mesh and leaves next_detail alone, so a model split into several meshes gets one
// total and its coarser levels are not counted in. A null head gives 0.
int triangles_of(const model* head) {
    int n = 0;
    for (const model* m = head; m; m = m->next_mesh) n += m->triangle_count;
    return n;
}

// The part models one bike is drawn with.
std::vector<std::string> bike_model_names(const bike_info& info) {
    const bike_part_files& p = info.parts;
    std::vector<std::string> names;
    // The names become std::string copies, and building one from a null pointer is undefined, so a
    // bike has to name all eleven parts before it can go through here.
    for (const char* name : {p.frame_model, p.fork_upper_model, p.fork_lower_model, p.swingarm_model, p.front_wheel_model,
                             p.rear_wheel_model, p.rider_head_model, p.rider_body_model, p.side_plates_model,
                             p.front_plate_model, p.rider_plate_model})
        names.push_back(name);
    return names;
}

struct model_levels : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_TRUE(write_default_data(folders.data)); }
    void TearDown() override { purge_models(1); }
    // googletest makes a new fixture object per test, so this is read afresh before each body and
    // messages_since(mark) reports what that test alone caused.
    int mark = message_ring_next;
};

TEST_F(model_levels, every_bike_is_drawn_with_far_fewer_triangles_far_away) {
    for (const bike_info* info : bike_info_list) {
        // The list may end early with a null entry; those after it are not looked at.
        if (!info) break;
        SCOPED_TRACE(info->name);
        int full = 0, far = 0;
        for (const std::string& name : bike_model_names(*info)) {
            model* head = load_model(name.c_str());
            ASSERT_NE(head, nullptr) << name;
            full += triangles_of(head);
            // Starting from the full model lets a part without coarser levels add its whole count
            // to far, which counts against the bike.
            const model* last = head;
            float distance = 0;
            for (const model* level = head->next_detail; level; level = level->next_detail) {
                // Both orders are strict. The first level must lie beyond 0, two levels at one
                // distance fail, and so does a level that saves no triangle over the one before
                // it.
                EXPECT_GT(level->detail_distance, distance) << name;
                EXPECT_LT(triangles_of(level), triangles_of(last)) << name;
                distance = level->detail_distance;
                last = level;
            }
            far += triangles_of(last);
        }
        // The saving is judged over the whole bike, not part by part: with 8000 triangles in full,
        // the coarsest levels may total 999 but not 1000.
        EXPECT_LT(far * 8, full);
    }
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
}

TEST_F(model_levels, from_sixteen_feet_on_every_part_is_one_draw) {
    for (const std::string& name : bike_model_names(*bike_info_list[0])) {
        const model* head = load_model(name.c_str());
        ASSERT_NE(head, nullptr) << name;
        for (const model* level = head->next_detail; level; level = level->next_detail) {
            if (level->detail_distance < 16) continue;
            // One draw means a single mesh with no reflective flag. Levels nearer than 16 ft may
            // still have more.
            EXPECT_EQ(level->next_mesh, nullptr) << name << " at " << level->detail_distance;
            EXPECT_EQ(level->reflective, 0) << name << " at " << level->detail_distance;
        }
    }
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
}

// The plates are small sheets: from 8 ft their faces are sheets of a few
// quads.
TEST_F(model_levels, the_plates_have_levels_of_a_few_quads) {
    const bike_part_files& p = bike_info_list[0]->parts;
    for (const char* name : {p.side_plates_model, p.front_plate_model, p.rider_plate_model}) {
        model* head = load_model(name);
        ASSERT_NE(head, nullptr) << name;
        ASSERT_NE(head->next_detail, nullptr) << name;
        EXPECT_EQ(head->next_detail->detail_distance, 8.0f) << name;
        for (const model* level = head->next_detail; level; level = level->next_detail) {
            // Whichever limit is lower decides: a plate of 50 triangles allows levels of 25, one
            // of 200 allows 32 and not 100.
            EXPECT_LE(triangles_of(level) * 2, triangles_of(head)) << name << " at " << level->detail_distance;
            EXPECT_LE(triangles_of(level), 32) << name << " at " << level->detail_distance;
        }
    }
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
}

TEST_F(model_levels, levels_are_named_by_the_power_of_two_of_their_distance_and_chosen_by_it) {
    const std::vector<model_level> levels = default_model_levels("rider_body.zq");
    ASSERT_GE(levels.size(), 3u);
    // The number in the name is the exponent: lod3 is 2^3 = 8 ft, lod4 is 2^4 = 16 ft.
    EXPECT_EQ(levels[0].name, "rider_body_lod3.zq");
    EXPECT_EQ(levels[1].name, "rider_body_lod4.zq");
    EXPECT_TRUE(default_model_levels("no_such_model.zq").empty());

    model* head = load_model("@rider_body.zq");
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->next_detail, nullptr);
    EXPECT_EQ(head->next_detail->detail_distance, 8.0f);
    EXPECT_EQ(head->next_detail->bone_count, head->bone_count);
    const float eye[3] = {0, 0, 0};
    // choose_model_detail is given no eye, so the global is set here. With the eye at the origin,
    // a model at (0, 0, -d) is exactly d away.
    std::copy(eye, eye + 3, eye_position);
    struct distance_case {
        float distance;
        float chosen;  // the detail distance of the level drawn
    };
    // A level begins at its own distance: 8 takes the 8 ft level, while 7.9 keeps the full model,
    // whose detail_distance is 0. No step is expected at 64, so 100 still gets 32, and the last
    // level serves everything from 128 on.
    for (const distance_case c : {distance_case{7.9f, 0}, {8, 8}, {15.9f, 8}, {16, 16}, {31.9f, 16}, {32, 32}, {100, 32}, {200, 128}, {1000, 128}}) {
        const float position[3] = {0, 0, -c.distance};
        EXPECT_EQ(choose_model_detail(head, position)->detail_distance, c.chosen) << c.distance;
    }
}

}  // namespace
