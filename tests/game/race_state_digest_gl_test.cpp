// Twenty computer riders on the default track "hollowmere" (label gl: the
// track loads with its ground textures), run by the race tick from the
// start grid, where the bikes jostle, for 3,000 ticks: a digest of every
// body's raw state bits at the end must stay what it was, so a change to how
// contacts are searched or in what order work is done cannot move a single
// bit of the simulation. A change meant to move the simulation (its physics,
// the default data, the learned lines) records the digest anew; a speed-up
// must leave it as it was. A long race: run in a Release build.
#include "core/model.h"
#include "core/ripemd160.h"
#include "core/textures.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "game/track_list.h"
#include "sim/bike.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "track/billboards.h"
#include "track/globals.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool default_data = (add_default_data_environment("race-digest-gl"), true);

void append(std::vector<unsigned char>& bytes, const dReal* values, int count) {
    const auto* p = reinterpret_cast<const unsigned char*>(values);
    bytes.insert(bytes.end(), p, p + sizeof(dReal) * std::size_t(count));
}

// Position, rotation, linear and angular velocity of every body of every
// bike, slot by slot, as raw bits.
std::string state_digest() {
    std::vector<unsigned char> bytes;
    for (int s = 0; s < rider_slot_count; ++s) {
        const bike* b = rider_slots[s];
        if (!b) continue;
        for (dBodyID body : b->bodies) {
            append(bytes, dBodyGetPosition(body), 3);
            append(bytes, dBodyGetQuaternion(body), 4);
            append(bytes, dBodyGetLinearVel(body), 3);
            append(bytes, dBodyGetAngularVel(body), 3);
        }
    }
    ripemd160_state state;
    update_ripemd160(init_ripemd160(state), bytes);
    finish_ripemd160(state);
    return digest_hex(state.digest);
}

std::string race_digest(const char* track, int riders, int ticks) {
    std::string digest;
    if (start_robot_race(track, riders, 3, 0)) {
        const int end = current_tick + ticks;
        while (current_tick < end) run_race_tick();
        digest = state_digest();
    }
    end_robot_race();
    return digest;
}

using race_digest_gl = default_tracks_gl_test;

TEST_F(race_digest_gl, ReleaseOnlyTwentyRobotsKeepEveryStateBit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a long race: run in a Release build";
#endif
    EXPECT_EQ(race_digest("hollowmere", 20, 3000), "60f84c3345d2082f8776f1c56916e1fdcdb270b2");
}

}  // namespace
