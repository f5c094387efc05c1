// The default track race of the drawing tests.
#include "support/default_track_race.h"

#include "core/model_draw.h"
#include "core/textures.h"
#include "game/race_setup.h"
#include "game/track_list.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

int start_default_track_race(const char* track, const int (&lineup)[rider_slot_count]) {
    for (dyn_array<int>& buffer : statue_query_buffers) buffer.init();
    trackside_cameras.init();
    dInitODE2(0);
    ode_world = dWorldCreate();
    dWorldSetGravity(ode_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    for (int s = 0; s < rider_slot_count; ++s) {
        rider_slots[s] = nullptr;
        rider_slot_modes[s] = mode_history;
    }
    if (!scan_tracks()) return 0;
    select_start_track(track);
    return reset_race(lineup, 0, 0, 0, 3, 0);
}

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
