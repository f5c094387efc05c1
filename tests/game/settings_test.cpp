// The settings: "@config" lines, binding values, the axis mapping, the
// stability level, and the round trip through the file.
#include "core/search_folders.h"
#include "game/config.h"
#include "game/controls.h"
#include "game/options.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ConfigLines, NumbersClampChoicesMatchExactlyAndBadValuesKeepTheSetting) {
    EXPECT_EQ(apply_config_line("fov", "500"), 1);
    EXPECT_EQ(opt_fov, 170);
    apply_config_line("laps", "2.5");
    EXPECT_EQ(opt_laps, 2.5) << "not snapped to the step";
    apply_config_line("laps", "many");
    EXPECT_EQ(opt_laps, 2.5);
    apply_config_line("xres", "800");
    apply_config_line("xres", "wide");
    EXPECT_EQ(config_xres, 800);
    apply_config_line("video_mode", "Windowed");
    EXPECT_EQ(opt_video_mode.value, windowed_video_mode);
    apply_config_line("video_mode", "windowed");
    EXPECT_EQ(opt_video_mode.value, windowed_video_mode) << "choices compare exactly";
    apply_config_line("slot05", "Robot (2 stroke)");
    EXPECT_EQ(opt_lineup[5].value, 3);
    EXPECT_EQ(apply_config_line("slot40", "Robot"), 0) << "only gates 00 .. 39";
    EXPECT_EQ(apply_config_line("fov ", "20"), 0) << "keys compare exactly";
    EXPECT_EQ(opt_fov, 170);
    EXPECT_EQ(apply_config_line("no_such_key", "1"), 0);
}

TEST(ConfigLines, BindingValues) {
    control_binding b{};
    parse_axis_range(b, "(-0.5,0.875)joystick-a-1");
    EXPECT_STREQ(b.axis_name, "joystick-a-1");
    EXPECT_EQ(b.key_name, nullptr);
    EXPECT_FLOAT_EQ(b.axis_low, -0.5f);
    EXPECT_FLOAT_EQ(b.axis_high, 0.875f);
    parse_axis_range(b, "  (k)right ctrl");
    EXPECT_STREQ(b.key_name, "right ctrl");
    EXPECT_EQ(b.axis_name, nullptr);
    EXPECT_EQ(b.axis_low, 0.0f);
    EXPECT_EQ(b.axis_high, 1.0f);
    control_binding bare{};
    parse_axis_range(bare, "right ctrl");
    EXPECT_EQ(bare.key_name, b.key_name) << "a bare name binds the same key";
    parse_axis_range(b, "(1)x");
    EXPECT_STREQ(b.key_name, "(1)x") << "brackets without two numbers are a key name";
}

TEST(Controls, AxisReadingsMapToTheirRange) {
    EXPECT_EQ(axis_value(0, 0, 1), 0.0f);
    EXPECT_EQ(axis_value(16384, 0, 1), 0.5f);
    EXPECT_EQ(axis_value(32767, 0, 0.5f), 1.0f);
    EXPECT_EQ(axis_value(-32768, 0, 1), 0.0f);
    EXPECT_EQ(axis_value(-32768, 0, -1), 1.0f) << "a negative range";
    EXPECT_EQ(axis_value(1000, 0.25f, 0.25f), 0.0f) << "a range of no width reads 0";
}

TEST(Controls, KeysFeedTheirControlsWithTheirWeights) {
    for (control_map_entry& row : control_map) row.value = 0;
    control_bindings[bind_left].key_code = 0x114b;
    control_bindings[bind_right].key_code = 0x114d;
    control_bindings[bind_throttle].key_code = 0x102d;
    press_control_keys(0x114d, 1);
    press_control_keys(0x102d, 1);
    float c[rider_control_count] = {};
    gather_rider_controls(c);
    EXPECT_EQ(c[control_steer], -1.0f);
    EXPECT_EQ(c[control_throttle], 1.0f);
    press_control_keys(0x114b, 1);
    float both[rider_control_count] = {};
    gather_rider_controls(both);
    EXPECT_EQ(both[control_steer], 0.0f) << "left and right cancel";
    press_control_keys(0x102d, 0);
    float released[rider_control_count] = {};
    gather_rider_controls(released);
    EXPECT_EQ(released[control_throttle], 0.0f);
    for (control_map_entry& row : control_map) row.value = 0;
}

TEST(Stability, LevelsInterpolateTheTable) {
    EXPECT_EQ(apply_stability_level(100), 4);
    EXPECT_EQ(bike_setup.restricted_lock_angle, 1);
    EXPECT_EQ(bike_setup.direct_steering, 0.125);
    EXPECT_EQ(apply_stability_level(50), 2);
    EXPECT_NEAR(bike_setup.roll_damping, 65, 1e-5);
    EXPECT_NEAR(bike_setup.roll_limit_factor, 21, 1e-5);
    EXPECT_NEAR(bike_setup.restricted_lock_angle, 7.5, 1e-5);
    EXPECT_EQ(apply_stability_level(0), 0);
    EXPECT_EQ(bike_setup.roll_limit_angle, 90);
    EXPECT_EQ(bike_setup.landing_damping_falloff, 0);
    EXPECT_EQ(apply_stability_level(37), 1);
    EXPECT_NEAR(bike_setup.slow_damping_factor, 1 + 0.5 * 0.85, 1e-5);
    EXPECT_EQ(apply_stability_level(500), 4) << "clamped";
    apply_stability_level(100);
}

TEST(ConfigFile, WrittenSettingsReadBack) {
    std::string out = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("config-round-trip");
        init_log_and_find_game_data();
        config_xres = 1024;
        opt_laps = 7.5;
        opt_lineup[0].value = 4;
        parse_axis_range(control_bindings[bind_throttle], "(0.1,0.9)joystick-a-2");
        write_config();
        config_xres = 0;
        opt_laps = 0;
        opt_lineup[0].value = 0;
        parse_axis_range(control_bindings[bind_throttle], "x");
        read_config();
        return std::to_string(config_xres) + " " + std::to_string(opt_laps) + " " + std::to_string(opt_lineup[0].value) +
               " " + (control_bindings[bind_throttle].axis_name ? control_bindings[bind_throttle].axis_name : "none") +
               " " + std::to_string(control_bindings[bind_throttle].axis_high);
    });
    EXPECT_EQ(out, "1024 7.500000 4 joystick-a-2 0.900000");
}

}  // namespace
