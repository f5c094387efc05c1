// Online contacts in the race tick on whole bikes: a remote rider whose last
// state is a second old or more is passed through, however close it rides.
#include "game/race_tick.h"

#include "core/globals.h"
#include "game/race_state.h"
#include "race_globals.h"
#include "sim/bike.h"
#include "support/bike_scene.h"

#include <gtest/gtest.h>

namespace {

const bool folders_ready = (bike_scene_fixture::use_folders("remote-contacts-gl"), true);

constexpr int local_slot = 0, remote_slot = 1, now = 1000;

struct remote_contacts : bike_scene_fixture {
    void TearDown() override {
        net_socket = -1;
        local_rider_slot = no_slot;
        online_start_place = no_slot;
        rider_identities[remote_slot].last_state_tick = 0;
        clear_course_race_globals();
        bike_scene_fixture::TearDown();
    }

    // Whether the local rider met the remote rider in one online race tick,
    // the two side by side half a foot apart and the remote rider's last
    // state age ticks old.
    bool contact_in_a_tick(int age) {
        for (bike* b : bikes) destroy_bike(b);
        bikes.clear();
        bike& local = *add_bike("vr250f(2017)", 0, 0, 0.02f, 0);
        bike& remote = *add_bike("vr250f(2017)", 0, 0.5f, 0.02f, 0);
        rider_slots[local_slot] = &local;
        rider_slot_modes[local_slot] = mode_local_human;
        rider_slots[remote_slot] = &remote;
        rider_slot_modes[remote_slot] = mode_history;
        rider_identities[remote_slot].last_state_tick = unsigned(now - age);
        local_rider_slot = local_slot;
        online_start_place = 0;  // racing, not warming up
        net_socket = 1000;       // online; a tick sends nothing
        current_tick = now;
        run_race_tick();
        const bool met = local.last_contact_tick == now;
        EXPECT_EQ(remote.last_contact_tick == now, met);
        return met;
    }
};

TEST_F(remote_contacts, ARemoteRiderASecondStaleIsNotCollidedWith) {
    struct age_case {
        int ticks;
        bool solid;
    };
    const age_case cases[] = {{0, true}, {127, true}, {128, false}, {1000, false}};
    for (const age_case& c : cases) EXPECT_EQ(contact_in_a_tick(c.ticks), c.solid) << c.ticks << " ticks old";
}

}  // namespace
