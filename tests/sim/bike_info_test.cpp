// The table of bike definitions: order, families, part names, curves,
// lookups with their fallback, and the workshop conversions.
#include "sim/bike_info.h"

#include "core/messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Lookup is by exact spelling, so a name passed here must match the table letter for letter, case
// and bracketed year included. The reference is to the table's own entry, not to a copy.
const bike_info& bike(const char* name) {
    const bike_info* info = find_bike_info(name);
    EXPECT_NE(info, nullptr) << name;
    return *info;
}

// The newest line lies one slot before message_ring_next. Adding the ring's size before the modulo
// keeps the index from going negative: with message_ring_next at 0 it gives message_ring_size - 1,
// the last slot.
std::string newest_message() {
    return message_ring[(message_ring_next + message_ring_size - 1) % message_ring_size];
}

// Pins a few positions rather than the whole list, so an entry inserted or removed ahead of one of
// them shifts it and fails here.
TEST(BikeInfo, ListHasSixtyEightInOrderThenNull) {
    EXPECT_STREQ(bike_info_list[0]->name, "450trf(2017)");
    EXPECT_STREQ(bike_info_list[6]->name, "350trf(2017)");
    EXPECT_STREQ(bike_info_list[24]->name, "250tr(2012)");
    EXPECT_STREQ(bike_info_list[54]->name, "hx125");
    EXPECT_STREQ(bike_info_list[63]->name, "vr250f_se(2006)");
    EXPECT_STREQ(bike_info_list[67]->name, "rs50vr");
    // The loops over bike_info_list in the tests below stop at this null, so it has to stay
    // directly behind the last entry.
    EXPECT_EQ(bike_info_list[68], nullptr);
    for (int i = 0; i < bike_info_count; ++i) {
        // Stops the test at a null entry, since the next line reads the entry's name.
        ASSERT_NE(bike_info_list[i], nullptr);
        // Compares pointers, not names: if two entries shared a name, the lookup could return only
        // one of them and the other would fail.
        EXPECT_EQ(find_bike_info(bike_info_list[i]->name), bike_info_list[i]) << "names are unique";
    }
}

// Rows are picked where a family's values change. The two 350trf rows differ only in class, 450f
// for 2011 and 250f for 2017, and sp125 differs from vr125 only in its top rpm, 13750 against
// 12750.
TEST(BikeInfo, FamilyValues) {
    struct {
        const char* name;
        const char* engine_class;
        float frame_mass, rider_mass, engine_inertia, top_rpm, fork_spring_min, shock_hs_rebound;
    } cases[] = {
        {"450trf(2017)", "450f", 4.735f, 5.46875f, 0.0088501f, 12000, 376.3026f, 650},
        {"350trf(2011)", "450f", 4.735f, 5.46875f, 0.00683594f, 12000, 376.3026f, 650},
        {"350trf(2017)", "250f", 4.735f, 5.46875f, 0.00683594f, 12000, 376.3026f, 650},
        {"hx250(2007)", "250", 4.365625f, 5.46875f, 0.00683594f, 10500, 322.5451f, 600},
        {"vr250f(2017)", "250f", 4.24f, 4.6875f, 0.00488281f, 13250, 335.9845f, 600},
        {"sp125", "125", 3.65375f, 4.6875f, 0.00488281f, 13750, 322.5451f, 600},
        {"vr125", "125", 3.65375f, 4.6875f, 0.00488281f, 12750, 322.5451f, 600},
        {"rs50sp", "50", 3.34125f, 4.6875f, 0.00119358f, 13750, 309.1057f, 600},
    };
    // The checks carry on after a failure, so each one prints the bike's name to tell the rows
    // apart.
    for (auto& c : cases) {
        const bike_info& b = bike(c.name);
        EXPECT_STREQ(b.engine_class, c.engine_class) << c.name;
        EXPECT_FLOAT_EQ(b.frame_mass, c.frame_mass) << c.name;
        EXPECT_FLOAT_EQ(b.rider_mass, c.rider_mass) << c.name;
        EXPECT_FLOAT_EQ(b.engine_inertia, c.engine_inertia) << c.name;
        EXPECT_FLOAT_EQ(b.top_rpm, c.top_rpm) << c.name;
        // The distance between the softest and stiffest fork spring is the same for every row, so
        // the table above lists only the minimum. For 450trf(2017) the maximum is 376.3026 +
        // 537.575 = 913.8776.
        EXPECT_FLOAT_EQ(b.fork_spring_rate_max - b.fork_spring_rate_min, 537.575f) << c.name;
        EXPECT_FLOAT_EQ(b.fork_spring_rate_min, c.fork_spring_min) << c.name;
        EXPECT_FLOAT_EQ(b.shock_hs_rebound, c.shock_hs_rebound) << c.name;
    }
    EXPECT_FLOAT_EQ(bike("rs50vr").drive_stiffness, 1200);
    EXPECT_FLOAT_EQ(bike("rs50vr").drive_damping, 1.0f);
}

// The prefix of the part files need not be the bike's name, and one bike can mix prefixes: rs50vr
// takes its upper fork from vr125, and vr250f_se(2006) has its own skin over the vr250f frame. The
// rider plate and rider shape carry no bike prefix at all.
TEST(BikeInfo, PartFilesFollowThePrefix) {
    const bike_info& vr125 = bike("vr125");
    EXPECT_STREQ(vr125.parts.frame_model, "@vr125_frame.zq");
    EXPECT_STREQ(vr125.parts.bike_skin, "@vr125.png");
    EXPECT_STREQ(vr125.parts.side_plates_model, "@vr125_side_plates.zq");
    EXPECT_STREQ(vr125.parts.rider_plate_model, "@rider_plate.zq");
    EXPECT_STREQ(vr125.parts.rider_shape, "@generic_rider.shp");
    EXPECT_STREQ(bike("rs50vr").parts.fork_upper_model, "@vr125_fork_upper.zq");
    EXPECT_STREQ(bike("vr250f_se(2006)").parts.bike_skin, "@vr250f_se.png");
    EXPECT_STREQ(bike("vr250f_se(2006)").parts.frame_model, "@vr250f_frame.zq");
    EXPECT_STREQ(bike("nc450(2017)").parts.swingarm_model, "@nc450v2016_swingarm.zq");
}

TEST(BikeInfo, GearingOfTheTellingEntries) {
    const bike_info& vr125 = bike("vr125");
    EXPECT_FLOAT_EQ(vr125.countershaft_teeth, 13);
    EXPECT_FLOAT_EQ(vr125.rear_sprocket_teeth, 48);
    EXPECT_FLOAT_EQ(vr125.gear_ratios[5], 1.095f);
    // Index 5 is the sixth gear. The loop below takes a ratio that is not above zero as an unused
    // slot and does not compare it.
    EXPECT_FLOAT_EQ(bike("450trf(2017)").gear_ratios[5], -1);
    EXPECT_FLOAT_EQ(bike("rs50vr").primary_ratio, 3.714f);
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        // Each used ratio must be smaller than the one before it. This also forbids a gap: a
        // positive ratio behind a -1 would have to be less than -1, and fails.
        for (int g = 1; g < 6; ++g) {
            if (info->gear_ratios[g] > 0) {
                EXPECT_LT(info->gear_ratios[g], info->gear_ratios[g - 1]) << info->name;
            }
        }
    }
}

// Entry k of a curve stands for k * 500 rpm, as the last loop of this test uses it. The
// 450trf(2017) tops out at 12000 rpm, so its full-throttle curve is zero at entry 24 and already
// at -10 in entry 25.
TEST(BikeInfo, TorqueCurvesHaveTheirShapes) {
    const bike_info& trf = bike("450trf(2017)");
    EXPECT_FLOAT_EQ(trf.full_throttle_torque[15], 34.0f);
    EXPECT_FLOAT_EQ(trf.full_throttle_torque[24], 0.0f);
    EXPECT_FLOAT_EQ(trf.full_throttle_torque[25], -10.0f);
    EXPECT_FLOAT_EQ(trf.full_throttle_torque[49], -34.0f);
    EXPECT_FLOAT_EQ(trf.closed_throttle_torque[3], 0.0f);
    EXPECT_FLOAT_EQ(trf.closed_throttle_torque[5], -1.0f);
    EXPECT_FLOAT_EQ(trf.closed_throttle_torque[48], -23.0f);
    EXPECT_FLOAT_EQ(trf.closed_throttle_torque[49], -23.0f);

    const bike_info& vr125 = bike("vr125");
    EXPECT_FLOAT_EQ(vr125.closed_throttle_torque[14], -3.33f);
    EXPECT_FLOAT_EQ(vr125.closed_throttle_torque[25], -11.0f);
    EXPECT_FLOAT_EQ(vr125.closed_throttle_torque[49], -23.0f);
    EXPECT_FLOAT_EQ(bike("rs50vr").closed_throttle_torque[14], -3.33f / 2);
    // Entry 2 keeps the value the 125s have, because the halving starts only at entry 4. Halved,
    // it would read 0.5.
    EXPECT_FLOAT_EQ(bike("rs50vr").closed_throttle_torque[2], 1.0f);

    // The peak is given as an entry and a torque. At 500 rpm an entry, 18, 20 and 19 place the
    // peaks at 9000, 10000 and 9500 rpm.
    struct {
        const char* name;
        int peak_entry;
        float peak;
        float start;
    } peaks[] = {{"vr250f(2017)", 18, 19.3f, 5}, {"vr125", 20, 15.9f, 5}, {"rs50vr", 19, 4.31f, 1}};
    for (auto& p : peaks) {
        const bike_info& b = bike(p.name);
        EXPECT_FLOAT_EQ(b.full_throttle_torque[0], p.start) << p.name;
        int best = 0;
        // The strict comparison keeps the first of several equal values, so a curve with a flat
        // top reports the lowest entry of it.
        for (int k = 1; k < torque_curve_points; ++k)
            if (b.full_throttle_torque[k] > b.full_throttle_torque[best]) best = k;
        EXPECT_EQ(best, p.peak_entry) << p.name;
        EXPECT_FLOAT_EQ(b.full_throttle_torque[best], p.peak) << p.name;
    }
    // Every curve reaches zero at or just above the top rpm and is negative beyond.
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        // Rounds up because a top rpm can fall between two entries: 12000 / 500 is exactly 24,
        // while 13250 / 500 = 26.5 puts the zero at entry 27.
        int zero = static_cast<int>(std::ceil(info->top_rpm / 500.0f));
        EXPECT_FLOAT_EQ(info->full_throttle_torque[zero], 0.0f) << info->name;
        // Together with the line above, this fixes the crossing to one entry: torque is still
        // positive one step below the zero and negative at every step beyond it.
        EXPECT_GT(info->full_throttle_torque[zero - 1], 0.0f) << info->name;
        for (int k = zero + 1; k < torque_curve_points; ++k) EXPECT_LT(info->full_throttle_torque[k], 0.0f) << info->name;
    }
}

// The two lookups differ on a miss: find_bike_info returns null, even when only the case of the
// letters differs, while resolve_bike_info returns some entry and says in a message which one it
// took.
TEST(BikeInfo, LookupIsExactAndResolveFallsBackWithAMessage) {
    EXPECT_EQ(find_bike_info("VR250F(2017)"), nullptr);
    EXPECT_STREQ(find_bike_info("vr250f(2017)")->name, "vr250f(2017)");

    int before = message_ring_next;
    EXPECT_STREQ(resolve_bike_info("vr250f(2017)")->name, "vr250f(2017)");
    EXPECT_EQ(message_ring_next, before) << "an exact match says nothing";

    // A name that misses by a trailing letter resolves to the entry it resembles. 'cr125x' starts
    // differently and still ends at hx125, while the long name further down, which holds no engine
    // size, gets lx250f(2017).
    EXPECT_STREQ(resolve_bike_info("hx125x")->name, "hx125");
    EXPECT_EQ(newest_message(), "bike info for 'hx125x' not found using 'hx125' instead");
    EXPECT_STREQ(resolve_bike_info("cr125x")->name, "hx125");
    EXPECT_STREQ(resolve_bike_info("a-very-long-bike-name-indeed")->name, "lx250f(2017)");
    // The message shows only the first 20 characters of the name asked for, so the 28 characters
    // passed in are cut after 'nam'. The name of the entry used instead is printed whole.
    EXPECT_EQ(newest_message(), "bike info for 'a-very-long-bike-nam' not found using 'lx250f(2017)' instead");
}

// A null name is a plain miss for find_bike_info. resolve_bike_info still returns an entry, and
// its message prints the name as empty text.
TEST(BikeInfo, NullNameFindsNothingAndResolvesToTheFallback) {
    EXPECT_EQ(find_bike_info(nullptr), nullptr);
    const int before = message_ring_next;
    EXPECT_STREQ(resolve_bike_info(nullptr)->name, "lx250f(2017)");
    // Shows that this call wrote a line. Without it, an older line with the same text would
    // satisfy the next check.
    EXPECT_NE(message_ring_next, before);
    EXPECT_EQ(newest_message(), "bike info for '' not found using 'lx250f(2017)' instead");
}

// Flattens a wheel into one list so that it can be compared like the array fields. The order here
// has to match the expected rows below: centre x, y, z, then ring radius, tyre radius, tyre mass,
// hub radius and hub mass.
std::vector<float> wheel_values(const wheel_geometry& w) {
    return {w.centre[0], w.centre[1], w.centre[2], w.ring_radius, w.tyre_radius, w.tyre_mass, w.hub_radius, w.hub_mass};
}

// The values every definition shares, as literals: a wrong sign or a swapped
// component in the table shows here.
TEST(BikeInfo, EveryDefinitionHasTheCommonGeometry) {
    using values = std::vector<float>;
    // One row of the table: a label for failures, a lambda that reads the field as a flat list of
    // floats, and the values expected. The lambdas capture nothing, which is what lets them
    // convert to the plain function pointer.
    struct common {
        const char* field;
        values (*read)(const bike_info&);
        values expected;
    };
    const common table[] = {
        {"front_wheel", [](const bike_info& b) { return wheel_values(b.front_wheel); },
         {0, 1.09f, 1.11f, 0.8333333f, 0.3333333f, 0.40625f, 0.5f, 0.15625f}},
        {"rear_wheel", [](const bike_info& b) { return wheel_values(b.rear_wheel); },
         {0, 1.04f, 6.0f, 0.75f, 0.3333333f, 0.46875f, 0.5f, 0.3125f}},
        {"frame_position", [](const bike_info& b) { return values(b.frame_position, b.frame_position + 3); },
         {0, 1.98f, 3.6f}},
        {"frame_size", [](const bike_info& b) { return values(b.frame_size, b.frame_size + 3); },
         {0.8333333f, 1.6666667f, 1.6666667f}},
        {"fork_upper_position",
         [](const bike_info& b) { return values(b.fork_upper_position, b.fork_upper_position + 3); },
         {0, 2.9f, 2.16f}},
        {"fork_lower_position",
         [](const bike_info& b) { return values(b.fork_lower_position, b.fork_lower_position + 3); },
         {0, 1.77f, 1.59f}},
        {"swingarm_position", [](const bike_info& b) { return values(b.swingarm_position, b.swingarm_position + 3); },
         {0, 1.34f, 4.99f}},
        {"swingarm_pivot", [](const bike_info& b) { return values(b.swingarm_pivot, b.swingarm_pivot + 3); },
         {0, 1.6f, 4.08f}},
        {"fork legs and travel",
         [](const bike_info& b) { return values{b.fork_leg_spacing, b.fork_leg_length, b.fork_travel}; },
         {0.8333333f, 3.0f, 1.0f}},
        {"fork preload and oil level",
         [](const bike_info& b) {
             // The oil level runs downwards: its max, 0.25, is the smaller number and belongs to
             // setting 1. WorkshopConversions sees the same pair as 127 mm at setting 0 and 76.2
             // mm at setting 1.
             return values{b.fork_preload_min, b.fork_preload_max, b.fork_oil_level_min, b.fork_oil_level_max};
         },
         {0, 0.0833333f, 0.4166667f, 0.25f}},
        {"fork damping bases but high-speed rebound",
         [](const bike_info& b) { return values{b.fork_hs_compression, b.fork_ls_compression, b.fork_ls_rebound}; },
         {60, 60, 30}},
        {"shock preload", [](const bike_info& b) { return values{b.shock_preload_min, b.shock_preload_max}; },
         {0, 0.3333333f}},
        {"shock damping bases but high-speed rebound",
         [](const bike_info& b) {
             // High-speed rebound is left out because it is not common to all: FamilyValues
             // expects 650 for its trf rows and 600 for the others.
             return values{b.shock_hs_compression, b.shock_ls_compression, b.shock_ls_rebound};
         },
         {800, 200, 150}},
        {"spring rate spans",
         [](const bike_info& b) {
             // Only the spans are shared. The fork minimum itself varies, for example 309.1057 for
             // rs50sp and 376.3026 for 450trf(2017).
             return values{b.fork_spring_rate_max - b.fork_spring_rate_min,
                           b.shock_spring_rate_max - b.shock_spring_rate_min};
         },
         {537.575f, 2687.87f}},
        {"linkage",
         [](const bike_info& b) {
             return values{b.linkage_mid,      b.linkage_end,      b.swingarm_travel,  b.linkage_split,
                           b.linkage_slope[0], b.linkage_slope[1], b.linkage_slope[2]};
         },
         {0.283652f, 0.413386f, 0.530304f, 0.75f, 0.315039f, 0.460479f, 0.607049f}},
        {"rider_axis", [](const bike_info& b) { return values(b.rider_axis, b.rider_axis + 3); },
         {0, 0.0833333f, 0.0833333f}},
        {"rider_position", [](const bike_info& b) { return values(b.rider_position, b.rider_position + 3); },
         {0, 4.5f, 4.12f}},
        {"rider travel", [](const bike_info& b) { return values{b.rider_travel_min, b.rider_travel_max}; },
         {-0.6666667f, 0.5f}},
        {"torso_point", [](const bike_info& b) { return values(b.torso_point, b.torso_point + 3); },
         {0, 0.808383f, -0.943369f}},
        {"shoulder_points",
         [](const bike_info& b) { return values(&b.shoulder_points[0][0], &b.shoulder_points[0][0] + 6); },
         {-0.556f, 0.580375f, -0.654514f, 0.556f, 0.580375f, -0.654514f}},
        {"hip_points", [](const bike_info& b) { return values(&b.hip_points[0][0], &b.hip_points[0][0] + 6); },
         {-0.269f, -0.570887f, 0.670607f, 0.269f, -0.570887f, 0.670607f}},
        {"grip_points", [](const bike_info& b) { return values(&b.grip_points[0][0], &b.grip_points[0][0] + 6); },
         {-1.097f, 1.145f, 0.753f, 1.097f, 1.145f, 0.753f}},
        {"peg_points", [](const bike_info& b) { return values(&b.peg_points[0][0], &b.peg_points[0][0] + 6); },
         {-0.6f, -0.557f, 0.584f, 0.6f, -0.557f, 0.584f}},
        {"arm and leg lengths",
         [](const bike_info& b) { return values{b.upper_arm_length, b.forearm_length, b.thigh_length, b.shin_length}; },
         {0.9f, 1.15f, 1.328f, 1.701f}},
        {"skeleton_rest", [](const bike_info& b) { return values(b.skeleton_rest, b.skeleton_rest + 32); },
         {-1.456f, 0.875f, 0.01f, 1.456f, 0.875f, 0.01f, -0.556f, 0.875f, 0.01f, 0.556f, 0.875f,
          0.01f,   -0.269f, -2.208f, 0.01f, 0.269f, -2.208f, 0.01f, -0.269f, -0.88f, 0.01f, 0.269f,
          -0.88f,  0.01f,  0, -0.88f, 0.01f, 0, 0, 0, 0, 0}},
    };
    // Every row is checked against every definition, so giving one bike its own geometry means
    // taking that field out of the table above.
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        for (const common& c : table) {
            const values got = c.read(*info);
            // The loop below indexes both lists by the size of the first, so a row whose reader
            // and literals differ in length ends the test here instead of reading past the end.
            ASSERT_EQ(got.size(), c.expected.size()) << c.field;
            // The index printed on failure counts through the flattened values. In a row of two
            // points, such as shoulder_points, [3] is the x of the second point.
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_FLOAT_EQ(got[i], c.expected[i]) << info->name << " " << c.field << " [" << i << "]";
        }
    }
}

// The two-stroke closed-throttle curve of the 250s and 125s; the 50s halve
// it from entry 4 on.
TEST(BikeInfo, ClosedThrottleCurvesOfTheTwoStrokes) {
    // Lists entries 0 to 25 by hand; the loop below generates the rest.
    std::vector<float> two_stroke = {2,  2,      1,      0,  -1, -1.2f, -1.4f, -1.6f, -1.8f, -2,  -2.25f, -2.5f, -2.75f,
                                     -3, -3.33f, -3.67f, -4, -5, -6,    -7,    -8,    -9,    -10, -10,    -11,   -11};
    // The integer division makes the curve fall by one every second entry: 26 and 27 give -12, 28
    // and 29 give -13, and 48 and 49 give -(12 + 11) = -23.
    for (int k = 26; k < torque_curve_points; ++k) two_stroke.push_back(-static_cast<float>(12 + (k - 26) / 2));
    // Checks the generated tail itself, so that a slip in the formula is not reported as an error
    // in every bike.
    ASSERT_EQ(two_stroke[48], -23.0f);
    ASSERT_EQ(two_stroke[49], -23.0f);
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        const std::string engine_class = info->engine_class;
        // The class is compared as a whole string, so '250' does not take in '250f', and the 250f
        // and 450f entries are skipped.
        if (engine_class != "250" && engine_class != "125" && engine_class != "50") continue;
        const bool fifty = engine_class == "50";
        for (int k = 0; k < torque_curve_points; ++k) {
            // For a 50, entry 3 stays at 0 and entry 4 becomes -0.5; entry 14 becomes -1.665, as
            // the rs50vr check above also expects.
            const float expected = fifty && k >= 4 ? two_stroke[k] / 2 : two_stroke[k];
            EXPECT_FLOAT_EQ(info->closed_throttle_torque[k], expected) << info->name << " entry " << k;
        }
    }
}

// The settings run from 0 to 1 between a definition's min and max, and the results come out in the
// units of their names, kg/mm or mm.
TEST(BikeInfo, WorkshopConversions) {
    const bike_info& rs50vr = bike("rs50vr");
    EXPECT_NEAR(get_fork_spring_rate_kgmm(rs50vr, 0.5f), 0.4300f, 0.00005f);
    // Settings outside 0 to 1 are held at the nearer end: 1.7 counts as 1 and -3 as 0.
    EXPECT_FLOAT_EQ(get_fork_spring_rate_kgmm(rs50vr, 1.7f), get_fork_spring_rate_kgmm(rs50vr, 1.0f));
    EXPECT_FLOAT_EQ(get_fork_spring_rate_kgmm(rs50vr, -3.0f), get_fork_spring_rate_kgmm(rs50vr, 0.0f));
    // NaN compares false with everything, so a clamp built from comparisons alone could let it
    // through. Here it must count as 0.
    EXPECT_FLOAT_EQ(get_fork_spring_rate_kgmm(rs50vr, NAN), get_fork_spring_rate_kgmm(rs50vr, 0.0f));
    // Lengths are stored in feet and a foot is 304.8 mm: 0.4166667 gives 127 and 0.25 gives 76.2.
    // The two preloads below follow the same way, 0.0833333 to 25.4 and 0.3333333 to 101.6.
    EXPECT_NEAR(get_fork_oil_level_mm(rs50vr, 0.0f), 127.0f, 0.001f);
    EXPECT_NEAR(get_fork_oil_level_mm(rs50vr, 1.0f), 76.2f, 0.001f);
    EXPECT_NEAR(get_fork_preload_mm(rs50vr, 1.0f), 25.4f, 0.001f);
    EXPECT_NEAR(get_shock_preload_mm(rs50vr, 1.0f), 101.6f, 0.001f);
    // Pounds per foot become kg per mm by dividing by 304.8 mm to the foot and 2.20462262 pounds
    // to the kilogram, so 1814.3163 comes to about 2.7.
    EXPECT_NEAR(get_shock_spring_rate_kgmm(rs50vr, 0.0f), 1814.3163f / (304.8f * 2.20462262f), 1e-5f);
    EXPECT_FLOAT_EQ(get_countershaft_teeth(rs50vr), 12);
    EXPECT_FLOAT_EQ(get_rear_sprocket_teeth(rs50vr), 55);
}

}  // namespace
