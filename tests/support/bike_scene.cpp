// The whole-bike test scene.
#include "support/bike_scene.h"

#include "core/model.h"
#include "core/textures.h"
#include "sim/bike_collisions.h"
#include "sim/terrain_collision.h"
#include "support/gl_window.h"
#include "tools/default_data.h"
#include "track/terrain.h"

#include <algorithm>

namespace {

// Set from a static initialiser of the test program.
scratch_search_folders& scene_folders() {
    // Constructed on the first call, so a static initialiser in another source file can store the
    // folders here whatever order the program's globals are initialised in.
    static scratch_search_folders folders;
    return folders;
}

}  // namespace

void bike_scene_fixture::use_folders(const char* name) { scene_folders() = use_scratch_search_folders(name); }

void bike_scene_fixture::SetUpTestSuite() {
    ASSERT_FALSE(scene_folders().data.empty()) << "use_folders first";
    ASSERT_TRUE(write_default_data(scene_folders().data));
    dInitODE2(0);
}
void bike_scene_fixture::TearDownTestSuite() { dCloseODE(); }

void bike_scene_fixture::SetUp() {
    window = open_test_gl_window(64, 64);
    ASSERT_NE(window, nullptr);
    shaders_active = 0;
    ode_world = dWorldCreate();
    dWorldSetGravity(ode_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    current_tick = 0;
    set_ground(3, 4.0f, [](int, int) { return 0.0f; });
}

void bike_scene_fixture::TearDown() {
    // The bikes go before the world that holds their bodies; dWorldDestroy frees any bodies left
    // in it, and the bikes would then hold dead handles.
    for (bike* b : bikes) destroy_bike(b);
    bikes.clear();
    dJointGroupDestroy(contact_group);
    dWorldDestroy(ode_world);
    contact_group = nullptr;
    ode_world = nullptr;
    reset_terrain_record(*current_terrain);
    // Released while the window is still open, since deleting OpenGL textures needs its context.
    purge_textures(1);
    purge_models(1);
    close_test_gl_window(window);
}

void bike_scene_fixture::set_ground(int order, float spacing, const std::function<float(int, int)>& height) {
    terrain& ground = *current_terrain;
    reset_terrain_record(ground);
    const int n = (2 << order) + 1;
    heights.resize(static_cast<size_t>(n) * n);
    float low = height(0, 0);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            float h = height(column, row);
            heights[row * n + column] = h;
            low = std::min(low, h);
        }
    // A tile covers two cells each way: order 3 gives 17 x 17 samples, 16 x 16 cells and 8 x 8
    // tiles. All are type 0, whose friction is set below.
    tiles.assign(static_cast<size_t>(1) << (2 * order), 0);
    ground.grid_order = order;
    ground.grid_size = n;
    ground.spacing = spacing;
    ground.double_spacing = 2 * spacing;
    ground.size = spacing * static_cast<float>(2 << order);
    ground.min_height = low;
    // The record borrows the fixture's vectors, and resizing them may move their storage, so each
    // call has to set both pointers again.
    ground.heights = heights.data();
    ground.tile_map = tiles.data();
    ground.tile_friction[0][0] = 1.0f;
}

bike* bike_scene_fixture::add_bike(const char* name, float heading, float x, float y, float z) {
    bike* b = create_bike(name, int(bikes.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    rotate_bike(*b, 0, 1, 0, heading);
    translate_bike(*b, x, y, z);
    return b;
}

void bike_scene_fixture::push_bike(bike& b, float vx, float vy, float vz) {
    for (dBodyID body : b.bodies) dBodySetLinearVel(body, vx, vy, vz);
}

void bike_scene_fixture::tick() {
    for (bike* b : bikes) {
        begin_bike_collisions(*b);
        check_rider_crash(*b);
    }
    // j starts past i, so no pair is collided twice: three bikes give (0, 1), (0, 2) and (1, 2).
    for (size_t i = 0; i < bikes.size(); ++i)
        for (size_t j = i + 1; j < bikes.size(); ++j) collide_bikes(*bikes[i], *bikes[j], 0);
    dWorldStep(ode_world, time_step);
    // Contact joints have to last through the step and be gone before the next tick, or old
    // contacts would go on acting.
    dJointGroupEmpty(contact_group);
    current_tick += 1;
}
