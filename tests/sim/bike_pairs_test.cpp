// The near bike pairs of a tick against the full pair loop: bikes packed
// close, strung out along x, stacked at one x, and one thrown to a point
// that is not finite: the sweep's pairs are in the full loop's order, each
// once, and hold every pair whose reaches overlap. A heap of bikes whose
// pairs, searched side by side on the worker pool, are answered bit for bit
// as the loop of pairs answers them (also run under ThreadSanitizer).
#include "sim/bike_collisions.h"
#include "support/race_harness.h"
#include "support/support.h"
#include "tools/default_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace {

const bool shapes_written = [] {
    scratch_search_folders folders = use_scratch_search_folders("bike-pairs");
    for (const char* name : fixed_shape_files) write_whole_file(folders.data + (name + 1), default_shape_text(name + 1));
    return true;
}();

// The pairs of the full loop whose frames lie closer than their two reaches.
std::vector<std::pair<int, int>> full_loop_pairs(const std::vector<bike*>& list, const std::vector<float>& reaches) {
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < int(list.size()); ++i)
        for (int j = i + 1; j < int(list.size()); ++j) {
            const dReal* p = dBodyGetPosition(list[std::size_t(i)]->bodies[frame_body]);
            const dReal* q = dBodyGetPosition(list[std::size_t(j)]->bodies[frame_body]);
            double d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
            double reach = double(reaches[std::size_t(i)]) + reaches[std::size_t(j)];
            if (!(d2 >= reach * reach)) pairs.emplace_back(i, j);
        }
    return pairs;
}

struct placing {
    const char* name;
    float x_spread, z_spread;  // ft around the middle
    bool one_not_finite;
};

TEST(BikePairs, TheSweepKeepsEveryPairOfTheFullLoopThatIsNotApart) {
    ASSERT_TRUE(shapes_written);
    const placing placings[] = {
        {"packed", 6, 6, false},
        {"strung out along x", 120, 1, false},
        {"stacked at one x", 0, 40, false},
        {"one thrown to no finite point", 8, 8, true},
    };
    for (const placing& p : placings) {
        SCOPED_TRACE(p.name);
        race_harness race(6, 2.0f, flat_height(0));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
        for (int i = 0; i < 24; ++i)
            race.add_bike(i % 2 ? "450trf(2017)" : "vr250f(2017)", 64 + p.x_spread * unit(random),
                          64 + p.z_spread * unit(random), float(i));
        if (p.one_not_finite)
            dBodySetPosition(race.bikes[5]->bodies[frame_body], std::numeric_limits<double>::quiet_NaN(), 1, 64);
        std::vector<float> reaches;
        for (bike* b : race.bikes) reaches.push_back(get_bike_reach(*b));
        std::vector<std::pair<int, int>> pairs;
        find_near_bike_pairs(race.bikes, reaches, pairs);
        const std::vector<std::pair<int, int>> expected = full_loop_pairs(race.bikes, reaches);
        for (std::size_t k = 1; k < pairs.size(); ++k) EXPECT_LT(pairs[k - 1], pairs[k]) << k;
        std::vector<std::pair<int, int>> missing;
        std::set_difference(expected.begin(), expected.end(), pairs.begin(), pairs.end(), std::back_inserter(missing));
        EXPECT_TRUE(missing.empty()) << missing.size() << " pairs left out, the first " << missing[0].first << ", "
                                     << missing[0].second;
        EXPECT_FALSE(expected.empty());
    }
}

}  // namespace

namespace {

// Strung out along x, the sweep leaves out most of the pairs.
TEST(BikePairs, BikesFarApartAlongXAreNotPaired) {
    race_harness race(6, 2.0f, flat_height(0));
    for (int i = 0; i < 10; ++i) race.add_bike("vr250f(2017)", 10 + 12 * float(i), 64);
    std::vector<float> reaches;
    for (bike* b : race.bikes) reaches.push_back(get_bike_reach(*b));
    std::vector<std::pair<int, int>> pairs;
    find_near_bike_pairs(race.bikes, reaches, pairs);
    EXPECT_TRUE(pairs.empty()) << pairs.size();
}

}  // namespace

namespace {

// Six bikes heaped in the air over flat ground, each in reach of the
// others, turned and moving every way; the same heap each call.
void heap_bikes(race_harness& race) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
    for (int i = 0; i < 6; ++i) {
        const float heading = 6.28f * unit(random);
        bike& b = race.add_bike(i % 2 ? "450trf(2017)" : "vr250f(2017)", 64 + 3 * unit(random), 64 + 3 * unit(random),
                                heading);
        translate_bike(b, 0, 3 + unit(random), 0);
        const float speed = 8 + 10 * unit(random);
        set_bike_velocity(b, -speed * std::sin(heading), unit(random), -speed * std::cos(heading));
    }
}

void add_bits(std::vector<std::uint64_t>& bits, std::span<const dReal> values) {
    for (dReal v : values) bits.push_back(std::bit_cast<std::uint64_t>(double(v)));
}

void add_bits(std::vector<std::uint64_t>& bits, vec3 v) {
    for (float f : {v.x, v.y, v.z}) bits.push_back(std::bit_cast<std::uint32_t>(f));
}

// What the collision phase leaves for the step: forces, joint counts, the
// wheels' contact blocks, the blame and the contact marks.
std::vector<std::uint64_t> contact_bits(const bike& b) {
    std::vector<std::uint64_t> bits;
    for (dBodyID body : b.bodies) {
        add_bits(bits, std::span(dBodyGetForce(body), 3));
        add_bits(bits, std::span(dBodyGetTorque(body), 3));
        bits.push_back(std::uint64_t(dBodyGetNumJoints(body)));
    }
    for (const wheel_contact* w : {&b.front_contact, &b.rear_contact}) {
        add_bits(bits, w->point);
        add_bits(bits, w->point_velocity);
        add_bits(bits, w->normal);
        bits.push_back(std::bit_cast<std::uint32_t>(w->depth));
    }
    bits.push_back(std::bit_cast<std::uint32_t>(b.contact_timer));
    bits.push_back(std::uint64_t(b.last_contact_tick));
    for (int line : b.autopilot_recent_lines) bits.push_back(std::uint64_t(line));
    return bits;
}

// Where the step leaves the bodies, which the joints made, and their order,
// decide.
std::vector<std::uint64_t> state_bits(const bike& b) {
    std::vector<std::uint64_t> bits;
    for (dBodyID body : b.bodies) {
        add_bits(bits, std::span(dBodyGetPosition(body), 3));
        add_bits(bits, std::span(dBodyGetQuaternion(body), 4));
        add_bits(bits, std::span(dBodyGetLinearVel(body), 3));
        add_bits(bits, std::span(dBodyGetAngularVel(body), 3));
    }
    return bits;
}

struct heap_outcome {
    std::vector<std::vector<std::uint64_t>> contacts, states;
    bool springs = false;  // a force on some body before the step
};

// One collision phase of the heap, its pairs one after another or through
// collide_bike_list, and the step after it.
heap_outcome collide_heap(bool side_by_side) {
    race_harness race(6, 2.0f, flat_height(0));
    heap_bikes(race);
    current_tick = 5;
    if (side_by_side) {
        collide_bike_list(race.bikes);
    } else {
        for (std::size_t i = 0; i < race.bikes.size(); ++i)
            for (std::size_t j = i + 1; j < race.bikes.size(); ++j) collide_bikes(*race.bikes[i], *race.bikes[j], 0);
    }
    heap_outcome o;
    for (const bike* b : race.bikes) {
        o.contacts.push_back(contact_bits(*b));
        for (dBodyID body : b->bodies)
            for (int k = 0; k < 3; ++k) o.springs |= dBodyGetForce(body)[k] != 0;
    }
    dWorldStep(ode_world, time_step);
    dJointGroupEmpty(contact_group);
    for (const bike* b : race.bikes) o.states.push_back(state_bits(*b));
    return o;
}

TEST(BikePairs, PairsSearchedSideBySideAreAnsweredAsTheLoopOfPairsAnswersThem) {
    ASSERT_TRUE(shapes_written);
    {
        // The heap is one where order matters: a bike met again after its
        // first contact of the tick answers with springs, and a wheel
        // offered a contact block by two pairs keeps the first one's.
        race_harness race(6, 2.0f, flat_height(0));
        heap_bikes(race);
        std::map<const wheel_contact*, std::set<int>> offered_by;
        std::map<const bike*, int> touching;
        int pair = 0;
        bike_pair_contacts found;
        for (bike* a : race.bikes)
            for (bike* b : race.bikes) {
                if (b <= a) continue;
                find_bike_pair_contacts(*a, get_bike_reach(*a), *b, get_bike_reach(*b), 0, pose_when_tested, found);
                if (found.mask_b) {
                    touching[a] += 1;
                    touching[b] += 1;
                }
                for (const wheel_offer& offer : found.found.offers) offered_by[offer.wheel].insert(pair);
                pair += 1;
            }
        EXPECT_TRUE(std::any_of(touching.begin(), touching.end(), [](const auto& t) { return t.second > 1; }))
            << "no bike is in two touching pairs";
        EXPECT_TRUE(std::any_of(offered_by.begin(), offered_by.end(), [](const auto& w) { return w.second.size() > 1; }))
            << "no wheel was offered a block by two pairs";
    }
    const heap_outcome one_by_one = collide_heap(false);
    const heap_outcome together = collide_heap(true);
    ASSERT_EQ(one_by_one.contacts.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(one_by_one.contacts[i], together.contacts[i]) << "bike " << i;
        EXPECT_EQ(one_by_one.states[i], together.states[i]) << "bike " << i;
    }
    EXPECT_TRUE(together.springs) << "no pair answered with springs";
}

}  // namespace
