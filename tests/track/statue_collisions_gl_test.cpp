// A whole bike against the statues of the grid: a statue it stands in is
// hit and stamped, one beyond the grid cells around it is not tested, a
// camera-facing statue collides unturned, and a statue without a shape is
// never touched.
#include "game/globals.h"
#include "sim/collision_shapes.h"
#include "support/bike_scene.h"
#include "track/statues.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const bool folders_ready = (bike_scene_fixture::use_folders("statue-collisions-gl"), true);

struct StatueCollisions : bike_scene_fixture {
    std::string shape_path;

    void SetUp() override {
        bike_scene_fixture::SetUp();
        set_ground(6, 2.0f, [](int, int) { return 0.0f; });  // 256 feet across
        shape_path = make_scratch_dir("statue-shapes") + "block.shp";
        write_whole_file(shape_path, "1\n0 0 0 1.5 0.5 20000 1000\n");
        current_tick = 500;
    }
    void TearDown() override {
        free_statues();
        for (auto& buffer : statue_query_buffers) buffer.release();
        bike_scene_fixture::TearDown();
    }
    int add(float x, float z, float angle, bool with_shape) {
        int index = add_statue(x, 1.5f, z, angle, nullptr, nullptr, with_shape ? shape_path.c_str() : nullptr);
        rebuild_statue_grid();
        return index;
    }
};

TEST_F(StatueCollisions, TheStatueUnderTheRiderIsHitAndStamped) {
    bike* b = add_bike("vr250f(2017)", 0, 128, 0.02f, 128);
    const dReal* frame = dBodyGetPosition(b->bodies[frame_body]);
    const float x = static_cast<float>(frame[0]), z = static_cast<float>(frame[2]);
    const int hit = add(x, z, 0.0f, true);
    const int facing = add(x, z, 10.0f, true);  // camera-facing: unturned
    const int shapeless = add(x, z, 0.0f, false);
    const int far = add(x + 120.0f, z, 0.0f, true);
    collide_rider_with_statues(*b);
    EXPECT_EQ(statues[hit].last_hit_tick, 500);
    EXPECT_EQ(statues[facing].last_hit_tick, 500);
    EXPECT_EQ(statues[shapeless].last_hit_tick, 0);
    EXPECT_EQ(statues[far].last_hit_tick, 0);
    dJointGroupEmpty(contact_group);
}

}  // namespace
