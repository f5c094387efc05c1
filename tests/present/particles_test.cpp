// Dirt particles: the particle number and its random draw, roost spread and
// slip threshold, the splash's alternating sides, the spread of an
// emission over the tick, flight, fading and landing, the pool running
// dry and its emptying; and a bike spinning its rear wheel in the dirt,
// whose particles fly and then all settle.
#include "present/particles.h"

#include "core/random.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "sim/vector_ops.h"
#include "support/race_harness.h"
#include "track/billboards.h"
#include "track/terrain.h"
#include "track/tile_types.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

int active_count() {
    int n = 0;
    for (const debris_particle* p = debris.active; p; p = p->next) ++n;
    return n;
}

std::vector<const debris_particle*> active_oldest_first() {
    std::vector<const debris_particle*> list;
    for (const debris_particle* p = debris.active; p; p = p->next) list.insert(list.begin(), p);
    return list;
}

roost_params roost_set(int kind, float count) {
    roost_params s{};
    s.kind = kind;
    s.texture = 7;
    s.count = count;
    s.size = 0.5f;
    s.vscale = 1;
    s.r = s.g = s.b = s.a = 255;
    return s;
}

// A flat dirt field at height 0, its particle billboards, and one wheel body
// touching the ground at (16, 0, 16) with the contact stored.
struct particles_fixture : ::testing::Test {
    race_harness race{3, 4.0f, flat_height(0)};
    dBodyID wheel = nullptr;
    wheel_contact contact{};

    void SetUp() override {
        for (int i = 0; i < debris_particle_count; ++i)
            debris_particle_billboards[i] = add_billboard(0, 0, 0, 1, 1, nullptr);
        clear_debris();
        wheel = dBodyCreate(ode_world);
        dBodySetPosition(wheel, 16, 1, 16);
        contact.body = wheel;
        contact.point = {16, 0, 16};
        contact.normal = {0, 1, 0};
        contact.depth = 0.05f;
        current_tick = 0;
        seed_random(1234);
    }
    void TearDown() override {
        clear_debris();
        free_billboards();
        for (int& index : debris_particle_billboards) index = 0;
    }
    roost_params& tile_set(int i) { return current_terrain->tile_roost[0][i]; }
    void emit(int cap, float spread_limit = 6.2831855f) { emit_roost_particles(contact, 1, cap, spread_limit); }
};

TEST_F(particles_fixture, the_fraction_of_the_count_decides_an_extra_particle) {
    tile_set(0) = roost_set(1, 2.5f);
    contact.point_velocity = {0, 0, 10};
    int threes = 0;
    for (int i = 0; i < 400; ++i) {
        clear_debris();
        emit(10);
        const int n = active_count();
        ASSERT_TRUE(n == 2 || n == 3) << n;
        threes += n == 3;
    }
    EXPECT_GT(threes, 150);
    EXPECT_LT(threes, 250);
    for (int i = 0; i < 50; ++i) {
        clear_debris();
        emit(2);
        ASSERT_EQ(active_count(), 2);
    }
}

TEST_F(particles_fixture, a_set_below_its_slip_threshold_still_draws_and_later_sets_go_on) {
    tile_set(0) = roost_set(1, 1.5f);
    tile_set(0).slip_threshold = 20;
    tile_set(1) = roost_set(1, 1.0f);
    contact.point_velocity = {0, 0, 10};
    seed_random(99);
    emit(10);
    const uint32_t after = get_random_u32();
    ASSERT_EQ(active_count(), 1);
    EXPECT_EQ(debris.active->params, &tile_set(1));
    // One draw for each set's particle number, one per particle (theta),
    // three per particle (the jitter).
    seed_random(99);
    for (int i = 0; i < 2 + 1 + 3; ++i) get_random_u32();
    EXPECT_EQ(get_random_u32(), after);
}

TEST_F(particles_fixture, a_splash_alternates_sides_by_tick_and_spreads_over_the_tick) {
    tile_set(0) = roost_set(2, 1.0f);
    dBodySetLinearVel(wheel, 0, 0, -20);
    // Travelling along -z on flat ground the side vector n x t points to -x.
    for (int tick = 0; tick < 4; ++tick) {
        clear_debris();
        current_tick = tick;
        emit(10);
        ASSERT_EQ(active_count(), 1);
        const debris_particle& p = *debris.active;
        EXPECT_GT(p.velocity[1], 0);
        if (tick % 2 == 0)
            EXPECT_LT(p.velocity[0], 0);
        else
            EXPECT_GT(p.velocity[0], 0);
        // The first particle starts exactly at the contact point.
        EXPECT_EQ(p.position[0], 16);
        EXPECT_EQ(p.position[1], 0);
    }
    clear_debris();
    tile_set(0).count = 2;
    current_tick = 6;
    emit(10);
    const std::vector<const debris_particle*> both = active_oldest_first();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_LT(both[0]->velocity[0], 0);
    EXPECT_GT(both[1]->velocity[0], 0);
    // Particle 1 of 2 starts half a tick along its direction (D1 = (n - c) f,
    // f = 20 / sqrt 2).
    const float f = 20 * 0.70710678f;
    EXPECT_NEAR(both[1]->position[0], 16 + f * float(time_step / 2), 1e-4f);
    EXPECT_NEAR(both[1]->position[1], f * float(time_step / 2), 1e-4f);
    // A wheel with no motion along the ground splashes nothing.
    clear_debris();
    dBodySetLinearVel(wheel, 0, 5, 0);
    emit(10);
    EXPECT_EQ(active_count(), 0);
}

TEST_F(particles_fixture, the_spread_blends_with_the_spin_and_equal_speeds_switch_at_that_speed) {
    roost_params& s = tile_set(0) = roost_set(1, 8.0f);
    s.slow_angle = 0;
    s.fast_angle = 1.0f;
    s.slow_speed = s.fast_speed = 10;
    // The contact point moves against the wheel's travel: a spinning wheel.
    dBodySetLinearVel(wheel, 0, 0, -10);
    contact.point_velocity = {0, 0, 10};
    auto spread_of_emission = [&](float spin) {
        clear_debris();
        dBodySetAngularVel(wheel, spin, 0, 0);
        emit(8);
        float largest = 0;
        const std::vector<const debris_particle*> list = active_oldest_first();
        for (size_t j = 0; j < list.size(); ++j) {
            // Back to the start point before the offset along the velocity.
            const float* v = list[j]->velocity;
            const float k = float(time_step * double(j) / double(list.size()));
            const vec3 start{list[j]->position[0] - v[0] * k, list[j]->position[1] - v[1] * k, list[j]->position[2] - v[2] * k};
            const vec3 d = start - vec3{16, 1, 16};
            largest = std::max(largest, std::fabs(std::atan2(d.z, -d.y)));
        }
        return largest;
    };
    EXPECT_LT(spread_of_emission(9.0f), 1e-4f);
    EXPECT_LT(spread_of_emission(10.0f), 1e-4f);
    EXPECT_GT(spread_of_emission(10.5f), 0.2f);
    // Moving with the wheel's travel (a rolling contact), the narrow cone.
    contact.point_velocity = {0, 0, -10};
    EXPECT_LT(spread_of_emission(30.0f), 0.0491f);
    EXPECT_GT(spread_of_emission(30.0f), 0.02f);
}

TEST_F(particles_fixture, particles_fly_fade_and_land_only_when_falling) {
    roost_params s = roost_set(1, 1);
    s.fade_a = -2;
    s.grow = 128;
    const float low[3] = {4, -1, 4}, rising[3] = {0, 1, 0};
    ASSERT_EQ(spawn_debris(low, rising, s), 1);
    const billboard& b = billboards[debris.active->billboard];
    EXPECT_EQ(b.texture, 7u);
    EXPECT_EQ(b.size, 0.5f);
    // Below the ground but rising: in flight until the first falling tick.
    int ticks = 0;
    while (debris.active && ticks < 100) {
        step_debris();
        ++ticks;
    }
    EXPECT_EQ(ticks, 5);  // 1 - 4 x 0.25 is still not below 0
    EXPECT_EQ(b.texture, 0u);
    EXPECT_EQ(b.size, 0.5f + 5.0f);

    const float high[3] = {4, 1000, 4}, up[3] = {0, 64, 0};
    ASSERT_EQ(spawn_debris(high, up, s), 1);
    const billboard& faded = billboards[debris.active->billboard];
    for (int i = 0; i < 127; ++i) step_debris();
    EXPECT_EQ(faded.tint[3], 1);
    step_debris();
    EXPECT_EQ(faded.tint[3], 0);
    step_debris();
    EXPECT_EQ(faded.tint[3], 0);
    EXPECT_EQ(faded.tint[0], 255);
    EXPECT_EQ(active_count(), 1);
    EXPECT_NEAR(faded.position[1], debris.active->position[1], 0);
}

TEST_F(particles_fixture, a_full_pool_starts_nothing_and_reuses_the_last_retired_first) {
    const roost_params s = roost_set(1, 1);
    const float high[3] = {8, 50, 8}, still[3] = {0, 0, 0};
    for (int i = 0; i < debris_particle_count; ++i) ASSERT_EQ(spawn_debris(high, still, s), 1);
    EXPECT_EQ(spawn_debris(high, still, s), 0);
    EXPECT_EQ(debris.free, nullptr);
    // Particle 0 was taken first; drop it under the ground.
    debris.particles[0].position[1] = -5;
    step_debris();
    EXPECT_EQ(active_count(), debris_particle_count - 1);
    ASSERT_EQ(spawn_debris(high, still, s), 1);
    EXPECT_EQ(debris.active, &debris.particles[0]);
    // Emptying hides every billboard at once and restarts in index order.
    clear_debris();
    EXPECT_EQ(debris.active, nullptr);
    EXPECT_EQ(debris.free, &debris.particles[0]);
    for (int i = 0; i < debris_particle_count; ++i) ASSERT_EQ(billboards[debris_particle_billboards[i]].texture, 0u);
}

TEST_F(particles_fixture, without_billboards_particles_still_fly_and_retire) {
    free_billboards();
    const roost_params s = roost_set(1, 1);
    const float p[3] = {1, 1, 1}, v[3] = {0, 0, 0};
    ASSERT_EQ(spawn_debris(p, v, s), 1);
    for (int i = 0; i < 64; ++i) step_debris();
    EXPECT_EQ(active_count(), 0);
}

TEST_F(particles_fixture, a_bike_spinning_in_the_dirt_throws_particles_that_all_settle) {
    tile_set(0) = roost_set(1, 1.5f);
    tile_set(0).slip_threshold = 3;
    tile_set(0).slow_angle = 0.2f;
    tile_set(0).fast_angle = 0.8f;
    tile_set(0).slow_speed = 5;
    tile_set(0).fast_speed = 60;
    tile_set(0).drag = 0.5f;
    tile_set(0).randomize = 4;
    tile_set(0).fade_a = -1;
    bike& b = race.add_bike("450", 16, 48);
    roost_frequency = 100;
    set_roost_emitter(nullptr);
    install_dirt_particles();
    int peak = 0;
    set_rider_clutch(b, 1);
    for (int tick = 0; tick < 256; ++tick) {
        set_rider_throttle(b, tick > 32 ? 1.0f : 0.0f);
        emit_bike_roost(b, 1);
        race.tick();
        step_debris();
        peak = std::max(peak, active_count());
    }
    EXPECT_GT(peak, 20);
    for (const debris_particle* p = debris.active; p; p = p->next)
        for (float c : p->velocity) ASSERT_TRUE(std::isfinite(c));
    // Emission stops; within 10 s every particle has landed.
    set_roost_emitter(nullptr);
    for (int tick = 0; tick < 1280 && debris.active; ++tick) step_debris();
    EXPECT_EQ(active_count(), 0);
    for (int i = 0; i < debris_particle_count; ++i) ASSERT_EQ(billboards[debris_particle_billboards[i]].texture, 0u);
    roost_frequency = 0;
}

}  // namespace
