// Every definition of the bike table must be rideable under the automatic
// shifting rule and the automatic clutch: an up-shift at the up-shift speed
// lands the engine clear of the down-shift speed (else the box hunts up and
// down), the engine pulls from a standstill through the automatic clutch's
// band and on up to the up-shift speed.
#include "sim/drivetrain.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Over the down-shift speed by this much after an up-shift: the wheel speed
// wavers with the suspension between two looks at it.
constexpr double landing_margin = 1.02;

// The full-throttle torque of the definition, read as the engine reads it.
struct engine_probe {
    std::unique_ptr<bike> b = std::make_unique<bike>();
    explicit engine_probe(const bike_info& info) {
        b->info = info;
        b->throttle = 1;
        b->assists = 0;
    }
    float torque_at(double rpm) {
        b->engine_speed = float(rpm / rad_per_s_to_rpm);
        return get_engine_torque(*b);
    }
};

TEST(bike_table_ride, UpShiftsLandAboveTheDownShiftSpeed) {
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        SCOPED_TRACE(info->name);
        int gears = 0;
        for (int g = 0; g < 6; ++g)
            if (info->gear_ratios[g] > 0) gears = g + 1;
        EXPECT_GE(gears, 4);
        for (int g = 0; g + 1 < gears; ++g) {
            ASSERT_GT(info->gear_ratios[g + 1], 0.0f) << "gears exist without a gap";
            const double landing = info->shift_up_rpm * info->gear_ratios[g + 1] / info->gear_ratios[g];
            EXPECT_GT(landing, info->shift_down_rpm * landing_margin)
                << "up-shift from gear " << g + 1 << " at " << info->shift_up_rpm << " rpm lands at " << landing
                << " rpm against a down-shift speed of " << info->shift_down_rpm;
        }
    }
}

TEST(bike_table_ride, FullThrottlePullsThroughTheClutchBandToTheUpShiftSpeed) {
    // The automatic clutch engages over 2000 rpm from its setting, which
    // ranges 0..5000 rpm: the engine must pull over all of it, and on up to
    // where the box shifts up; the rev limit lies beyond.
    for (const bike_info* info : bike_info_list) {
        if (!info) break;
        SCOPED_TRACE(info->name);
        engine_probe engine(*info);
        double weakest = 1e9, weakest_rpm = 0;
        for (double rpm = 0; rpm <= info->shift_up_rpm; rpm += 50) {
            const double torque = engine.torque_at(rpm);
            if (torque < weakest) {
                weakest = torque;
                weakest_rpm = rpm;
            }
        }
        EXPECT_GT(weakest, 0.5) << "weakest full-throttle torque " << weakest << " lbf ft at " << weakest_rpm
                                << " rpm";
        EXPECT_LE(engine.torque_at(info->top_rpm + 500), 0.0) << "a rev limit just above the top speed";
    }
}

}  // namespace
