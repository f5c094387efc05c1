// The default track race of the drawing tests.
#include "support/default_track_race.h"

#include "support/gl_window.h"

#include "core/memory.h"
#include "core/model_draw.h"
#include "core/textures.h"
#include "game/race_setup.h"
#include "game/track_list.h"
#include "sim/bike.h"
#include "sim/bike_info.h"
#include "sim/bike_parts.h"
#include "sim/globals.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/track_directory.h"
#include "track/track_folder.h"
#include "tools/default_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The physics world as start-up makes it.
void create_physics_world() {
    dInitODE2(0);
    ode_world = dWorldCreate();
    dWorldSetGravity(ode_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
}

}  // namespace

// When scan_tracks returns 0 this returns 0 as well, with the buffers, the physics world and the
// emptied slots already set up but no track chosen.
int start_default_track_race(const char* track, const int (&lineup)[rider_slot_count]) {
    for (dyn_array<int>& buffer : statue_query_buffers) buffer.init();
    trackside_cameras.init();
    create_physics_world();
    // Clears what an earlier race or player_bike may have left, so reset_race starts from empty
    // slots.
    for (int s = 0; s < rider_slot_count; ++s) {
        rider_slots[s] = nullptr;
        rider_slot_modes[s] = mode_history;
    }
    if (!scan_tracks()) return 0;
    select_start_track(track);
    return reset_race(lineup, 0, 0, 0, 3, 0);
}

// The bikes are freed while the physics library is still running, because their bodies belong to
// it, and free_track is called only if a track was loaded.
void end_default_track_race() {
    free_race_bikes();
    if (track_dir) free_track();
    track_dir = nullptr;
    free_track_list();
    for (dyn_array<int>& buffer : statue_query_buffers) buffer.release();
    trackside_cameras.release();
    dCloseODE();
    purge_textures(1);
    purge_models(1);
}

scratch_search_folders default_data_folders;

namespace {

class default_data_environment : public ::testing::Environment {
  public:
    explicit default_data_environment(std::string name) : name_(std::move(name)) {}
    void SetUp() override {
        default_data_folders = use_scratch_search_folders(name_);
        ASSERT_TRUE(write_default_data(default_data_folders.data));
    }

  private:
    std::string name_;
};

}  // namespace

// GoogleTest takes ownership of the environment and deletes it, hence the plain new. Register it
// before RUN_ALL_TESTS, which runs its SetUp ahead of the first test.
void add_default_data_environment(const char* name) {
    ::testing::AddGlobalTestEnvironment(new default_data_environment(name));
}

void default_tracks_gl_test::SetUp() {
    window = open_test_gl_window();
    ASSERT_NE(window, nullptr);
    opt_render_texture = 1;
    ASSERT_EQ(scan_tracks(), 1);
}

void default_tracks_gl_test::TearDown() {
    free_track_list();
    close_default_tracks_window(window);
    // Both ticks are globals that outlive the fixture, so they go back to zero for the next test.
    current_tick = 0;
    race_start_tick = 0;
}

// riders must not exceed rider_slot_count, the length of lineup. With 3 riders, slots 0 to 2 get
// lineup_robot and the rest stay 0.
int start_robot_race(const char* track, int riders, int laps, int skill) {
    create_physics_world();
    select_start_track(track);
    int lineup[rider_slot_count] = {};
    for (int s = 0; s < riders; ++s) lineup[s] = lineup_robot;
    current_tick = 0;  // the roster shuffle is seeded from the clock
    return reset_race(lineup, 0, 0, 0, laps, skill);
}

// The track list is left alone, so another start_robot_race can follow without a new scan.
void end_robot_race() {
    free_race_bikes();
    track_dir = nullptr;  // freed with the race: the next one loads it again
    dCloseODE();
}

player_bike::player_bike(const char* model) {
    dInitODE2(0);
    ode_world = dWorldCreate();
    dWorldSetGravity(ode_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    b = static_cast<bike*>(allocate_or_die(sizeof(bike)));
    // The record comes as raw memory with no constructor run, so it is zeroed before the shapes
    // are copied in and assemble_bike builds on them.
    std::memset(static_cast<void*>(b), 0, sizeof(bike));
    const bike_info& info = *resolve_bike_info(model);
    copy_bike_shapes(b->parts, info.parts);
    assemble_bike(*b, info, 0);
    rider_slots[0] = b;
    rider_slot_modes[0] = mode_local_human;
}

player_bike::~player_bike() {
    // The slot is emptied before the bike is destroyed, so the global never points at a freed
    // record; the bike in turn goes before the world its bodies live in.
    rider_slots[0] = nullptr;
    rider_slot_modes[0] = mode_history;
    running_order_count = 0;
    destroy_bike(b);
    dJointGroupDestroy(contact_group);
    dWorldDestroy(ode_world);
    contact_group = nullptr;
    ode_world = nullptr;
    dCloseODE();
}

void close_default_tracks_window(kevo_window* window) {
    track_dir = nullptr;
    trackside_cameras.release();
    // The textures and models have to go before the window, whose OpenGL context is needed to
    // delete them.
    purge_textures(1);
    purge_models(1);
    close_test_gl_window(window);
}
