// The settings: "@config" lines, binding values, the axis mapping, the
// stability level, the round trip of every key through the file, bad
// lines, setup files and the graphics presets with their render values.
#include "core/globals.h"
#include "core/messages.h"
#include "core/search_folders.h"
#include "game/config.h"
#include "game/controls.h"
#include "game/graphics_presets.h"
#include "game/options.h"
#include "game/rider_setup.h"
#include "present/hud.h"
#include "sim/globals.h"
#include "support/support.h"
#include "track/globals.h"
#include "track/track_directory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Applies setting keys and values as text and compares what lands in the global options, tables,
// files and the message ring. The tests that stay in this process change those globals directly
// and put many of them back before they end. Tests that go through the file layer run in a child
// over scratch folders and hand their findings back as one string for the parent to compare. The
// file tests lean on every_key_file(), which holds the expected text of a whole settings file, and
// on keys_of(), which reduces such text to its ordered keys. The preset tests apply a preset first
// and then derive the render values from it.
TEST(ConfigLines, NumbersClampChoicesMatchExactlyAndBadValuesKeepTheSetting) {
    // The return value says that the key is known, not that the number was taken as given: 500
    // returns 1 although the setting ends at the upper limit, 170.
    EXPECT_EQ(apply_config_line("fov", "500"), 1);
    EXPECT_EQ(opt_fov.value, 170);
    apply_config_line("laps", "2.5");
    EXPECT_EQ(opt_laps.value, 2.5) << "not snapped to the step";
    apply_config_line("laps", "many");
    EXPECT_EQ(opt_laps.value, 2.5);
    // The good number goes first so that there is something to keep: "wide" is no number and must
    // leave the 800 standing.
    apply_config_line("xres", "800");
    apply_config_line("xres", "wide");
    EXPECT_EQ(config_xres, 800);
    apply_config_line("video_mode", "Windowed");
    EXPECT_EQ(opt_video_mode.current, windowed_video_mode);
    apply_config_line("video_mode", "windowed");
    EXPECT_EQ(opt_video_mode.current, windowed_video_mode) << "choices compare exactly";
    // A choice is stored as its place in the list of names, counted from 0: Empty, Human, Robot,
    // Robot (2 stroke), which makes this one 3.
    apply_config_line("slot05", "Robot (2 stroke)");
    EXPECT_EQ(lineup_options[5].current, 3);
    EXPECT_EQ(apply_config_line("slot40", "Robot"), 0) << "only gates 00 .. 39";
    EXPECT_EQ(apply_config_line("slot5", "Robot"), 0);
    EXPECT_EQ(apply_config_line("fov ", "20"), 0) << "keys compare exactly";
    EXPECT_EQ(opt_fov.value, 170);
    EXPECT_EQ(apply_config_line("no_such_key", "1"), 0);
    apply_config_line("map_scale", "20");
    EXPECT_EQ(map_scale, 8.0f);
    // A different render method is set first, so the framebuffer lines that follow have something
    // to override.
    apply_config_line("render_texture", "Shaders/Direct");
    apply_config_line("use_fbo", "No");
    EXPECT_EQ(opt_render_method.current, 1) << "an old file's framebuffer line: Hardware/Copy, the later line wins";
    apply_config_line("use_fbo", "Yes");
    EXPECT_EQ(opt_render_method.current, 2);
    EXPECT_EQ(apply_config_line("ground_texture_distance", "7"), 1) << "accepted and ignored";
    // A name of 127 characters is refused whole rather than cut, so the short one stays. Dropping
    // one character gives 126, which fits and is stored complete.
    const std::string long_name(127, 'h');
    apply_config_line("server_name_hist03", "short.example.org");
    apply_config_line("server_name_hist03", long_name.c_str());
    EXPECT_STREQ(server_name_history[3], "short.example.org") << "127 characters are not read";
    apply_config_line("server_name_hist03", long_name.substr(1).c_str());
    EXPECT_EQ(std::string(server_name_history[3]), long_name.substr(1));
    // These globals outlive the test, and later tests in the same process would otherwise start
    // from the values set here.
    opt_fov.value = 110;
    opt_render_method.current = 0;
    map_scale = 1;
    lineup_options[5].current = 0;
    server_name_history[3][0] = 0;
}

// One binding is parsed into again and again, so each parse must also undo the last: an axis
// clears the key name, and a key clears the axis name and puts the range back to 0 .. 1.
TEST(ConfigLines, BindingValues) {
    control_binding b{};
    parse_axis_range(b, "(-0.5,0.875)joystick-a-1");
    EXPECT_STREQ(b.axis_name, "joystick-a-1");
    EXPECT_EQ(b.key_name, nullptr);
    EXPECT_FLOAT_EQ(b.axis_low, -0.5f);
    EXPECT_FLOAT_EQ(b.axis_high, 0.875f);
    // Leading blanks are skipped, "(k)" marks a key, and the name may itself contain a space.
    parse_axis_range(b, "  (k)right ctrl");
    EXPECT_STREQ(b.key_name, "right ctrl");
    EXPECT_EQ(b.axis_name, nullptr);
    EXPECT_EQ(b.axis_low, 0.0f);
    EXPECT_EQ(b.axis_high, 1.0f);
    control_binding bare{};
    parse_axis_range(bare, "right ctrl");
    // EXPECT_EQ compares the pointers here, not the letters, so both spellings must end at the
    // same stored string.
    EXPECT_EQ(bare.key_name, b.key_name) << "a bare name binds the same key";
    parse_axis_range(b, "(1)x");
    EXPECT_STREQ(b.key_name, "(1)x") << "brackets without two numbers are a key name";
}

// An empty, not-a-number or infinite range is refused as a whole. The binding starts out on key
// "x" so that a half-applied axis would show; the key is still recognised (1), and exactly one
// message tells of the refusal.
TEST(ConfigLines, AnAxisRangeOfNoWidthIsRefusedAndTheBindingStays) {
    for (const char* value : {"(0.5,0.5)joystick-a-1", "(nan,1)joystick-a-1", "(0,inf)joystick-a-1"}) {
        control_binding b{};
        parse_axis_range(b, "(k)x");
        // The ring's position is taken just before the call, so that messages from earlier steps
        // are not counted.
        const int mark = message_ring_next;
        EXPECT_EQ(parse_axis_range(b, value), 1);
        EXPECT_STREQ(b.key_name, "x") << value;
        EXPECT_EQ(b.axis_name, nullptr) << value;
        EXPECT_EQ(messages_since(mark).size(), 1u) << value;
    }
}

// A reading is taken over 32768 and placed within the range, then held to 0 .. 1. With 0 .. 1,
// 16384 gives 0.5. With 0 .. 0.5, 32767 would give almost 2 and is held at 1. With 0 .. -1, -32768
// gives -1 / -1 = 1.
TEST(Controls, AxisReadingsMapToTheirRange) {
    EXPECT_EQ(axis_value(0, 0, 1), 0.0f);
    EXPECT_EQ(axis_value(16384, 0, 1), 0.5f);
    EXPECT_EQ(axis_value(32767, 0, 0.5f), 1.0f);
    EXPECT_EQ(axis_value(-32768, 0, 1), 0.0f);
    EXPECT_EQ(axis_value(-32768, 0, -1), 1.0f) << "a negative range";
    EXPECT_EQ(axis_value(1000, 0.25f, 0.25f), 0.0f) << "a range of no width reads 0";
}

TEST(Controls, KeysFeedTheirControlsWithTheirWeights) {
    // The pressed state lives in the shared control_map rows, not in the caller's array, so it is
    // cleared before the test and again at its end.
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
    // Right is still held from before, so its -1 and left's +1 are summed to 0. Each gather gets a
    // fresh zeroed array, which keeps one result from leaking into the next.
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

double stability(int option) { return stability_options[option].value; }

// The table's columns lie 20 levels apart and values between them are interpolated linearly. The
// return value is the column at the lower end of the span used: 37 gives 1 and 50 gives 2, while
// 100 gives 4 because the last span, 80 .. 100, includes its upper end.
TEST(Stability, LevelsInterpolateTheTable) {
    EXPECT_EQ(apply_stability_level(100), 4);
    EXPECT_EQ(stability(stab_restricted_lock_angle), 1);
    EXPECT_EQ(stability(stab_direct_steering), 0.125);
    EXPECT_EQ(apply_stability_level(50), 2);
    EXPECT_NEAR(stability(stab_roll_damping), 65, 1e-5);
    EXPECT_NEAR(stability(stab_roll_limit_factor), 21, 1e-5);
    EXPECT_NEAR(stability(stab_restricted_lock_angle), 7.5, 1e-5);
    EXPECT_EQ(apply_stability_level(0), 0);
    EXPECT_EQ(stability(stab_roll_limit_angle), 90);
    EXPECT_EQ(stability(stab_landing_damping_falloff), 0);
    EXPECT_EQ(apply_stability_level(37), 1);
    // 37 lies (37 - 20) / 20 = 0.85 of the way from the column for 20 to the one for 40, where the
    // factor goes from 1 to 1.5: 1.425.
    EXPECT_NEAR(stability(stab_slow_damping_factor), 1 + 0.5 * 0.85, 1e-5);
    EXPECT_EQ(apply_stability_level(500), 4) << "clamped";
    apply_setup_key("stability", "37.9");
    EXPECT_NEAR(stability(stab_slow_damping_factor), 1 + 0.5 * 0.85, 1e-5) << "applied as 37";
    // The expected number is 37.9 after passing through a float and widened to double again. The
    // table uses the whole part, the slider keeps the fraction.
    EXPECT_EQ(opt_stability.value, 37.900001525878906) << "the slider keeps the number read";
    // 20 falls exactly on a column, so nothing is interpolated and the values can be compared
    // exactly.
    apply_setup_key("stability", "20");
    EXPECT_EQ(stability(stab_roll_damping), 50);
    EXPECT_EQ(stability(stab_roll_limit_angle), 45);
    EXPECT_EQ(stability(stab_restricted_lock_angle), 15);
    // Leaves the table at level 100, which is also the level a first run writes.
    apply_setup_key("stability", "100");
}

TEST(SetupKeys, BikesSkinsChoicesAndNumbers) {
    // A bike lists its graphics through the file layer: in a child, over
    // scratch folders.
    const std::string bikes = text_from_child([] {
        use_scratch_search_folders("setup-keys");
        init_log_and_find_game_data();
        std::string s = std::to_string(apply_setup_key("bike", "vr250f"));
        s += std::string(" ") + choice_text(opt_bike);
        // A nonzero index is planted so that the 0 reported after the unknown bike shows that the
        // graphics list really was made anew.
        opt_bike_graphics.current = 1;
        apply_setup_key("bike", "no such bike");
        s += std::string(" ") + choice_text(opt_bike) + " " + std::to_string(opt_bike_graphics.current);
        apply_setup_key("bike", "vr250f(2017)");
        s += std::string(" ") + choice_text(opt_bike) + " " + bike_graphics_prefix(opt_bike.current);
        set_choice_by_name(opt_bike, "rs50vr");
        return s + " " + bike_graphics_prefix(opt_bike.current);
    });
    // An old name is its model year; a name of no bike leaves the bike but
    // still lists its graphics anew; a fifty shares its 125's graphics.
    EXPECT_EQ(bikes, "1 vr250f(2008) vr250f(2008) 0 vr250f(2017) vr250fv2014- vr125-");
    // A race number that is too long is cut to its first three characters, unlike a server name,
    // which is refused.
    apply_setup_key("number", "12345");
    EXPECT_STREQ(opt_number.text, "123");
    apply_setup_key("number", "999");
    apply_setup_key("stop_wheelies", "Front Only");
    EXPECT_EQ(bike_setup_choices[aid_stop_wheelies]->current, 2);
    // The wrong case matches no choice, so the 2 set by the line before must remain.
    apply_setup_key("stop_wheelies", "front only");
    EXPECT_EQ(bike_setup_choices[aid_stop_wheelies]->current, 2);
    apply_setup_key("stop_wheelies", "Yes");
    // 0.1 lies below the option's range and is raised to its lower limit, 0.33.
    apply_setup_key("rider_mass_distribution", "0.1");
    EXPECT_EQ(bike_setup_options[setup_rider_mass_distribution].value, 0.33);
    apply_setup_key("rider_mass_distribution", "0.33");
    // xres is a key of the settings file, but the setup reader must refuse it with 0, so that a
    // setup can't change the screen.
    EXPECT_EQ(apply_setup_key("xres", "1"), 0) << "not a setup key";
}

// Every key of the file with a value that is not its default, in the order
// and the form the file is written in.
std::string every_key_file() {
    const char* strings[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
    // The round trip compares bytes, so order, spelling and the six decimals must match the writer
    // exactly. A new setting needs its line here, in the writer's place for it, and a place in the
    // count that EveryKeyAndBindingReadsBackAsItWasWritten checks.
    std::string s =
        "xres=1024\nyres=768\ndraw_fps=1\ndraw_time=1\ndraw_ping=0\ndraw_speed=1\nspy=1\ntrack=redcut\n"
        "record=Yes\nskill=Expert\nminutes=3.000000\nlaps=7.500000\n";
    for (int g = 0; g < 40; ++g) {
        char line[64];
        // Steps of 3 modulo 5 go through all five names before repeating: gates 0 .. 4 get Human,
        // Robot (4 stroke), Robot, Empty, Robot (2 stroke).
        std::snprintf(line, sizeof line, "slot%02d=%s\n", g, strings[(g * 3 + 1) % 5]);
        s += line;
    }
    // The stability key fills the whole stability table, so the single values have to come after
    // it. Level 37 alone would give a roll damping of 58.5; the 61 written further down must win.
    s += "ghost_fade_distance=25.000000\ntime_trial_abort=No\n"
         "bike=hx125\nname=Rider Two\nnumber=42\nrider_texture=\nhead_texture=\nbike_texture=default\nwheel_texture=\n"
         "stability=37.000000\nleveling=21.000000\nroll_damping=61.000000\nroll_limit_angle=46.000000\n"
         "roll_limit_factor=11.000000\nsteering_damping=46.000000\nsteering_strength=76.000000\n"
         "max_steering_force=405.000000\ndirect_steering=0.875000\nslow_damping_speed=41.000000\n"
         "slow_damping_factor=2.250000\nland_damping_falloff=0.312500\nland_damping_factor=2.250000\n"
         "full_lock_speed=11.000000\nrestricted_lock_speed=51.000000\nrestricted_lock=7.625000\n"
         "arcade=No\nfront_brake=Normal\nrear_brake=Antilock\nstop_wheelies=Front Only\nauto_shift=No\n"
         "auto_dab=No\nauto_align=No\nsticky_dab=Yes\nreverse_steering=No\nlean_indicator=No\n"
         "auto_clutch_rpms=4000.000000\nbrake_torque=400.000000\nrear_brake_torque=300.000000\n"
         "max_dab_speed=30.000000\nfront_sprocket_adjustment=-1.000000\nrear_sprocket_adjustment=2.000000\n"
         "fork_compression_adjustment=10.000000\nfork_slow_compression_adjustment=11.000000\n"
         "fork_rebound_adjustment=12.000000\nfork_slow_rebound_adjustment=13.000000\n"
         "fork_spring_rate_adjustment=14.000000\nfork_preload_adjustment=15.000000\n"
         "fork_oil_level_adjustment=16.000000\nshock_compression_adjustment=17.000000\n"
         "shock_slow_compression_adjustment=18.000000\nshock_rebound_adjustment=19.000000\n"
         "shock_slow_rebound_adjustment=20.000000\nshock_spring_rate_adjustment=21.000000\n"
         "shock_preload_adjustment=22.000000\nrider_yspring=23.000000\nrider_ydamping=24.000000\n"
         "rider_zspring=25.000000\nrider_zdamping=26.000000\nrider_mass_distribution=0.450000\n"
         "video_mode=Windowed\nserver_name=race.example.org\n";
    for (int i = 0; i < 16; ++i) {
        char line[64];
        // Fourteen of the names are empty but still have their lines, which tests that an empty
        // value is written and read back as empty.
        std::snprintf(line, sizeof line, "server_name_hist%02d=%s\n", i, i == 0 ? "one.example.org" : i == 1 ? "two" : "");
        s += line;
    }
    s += "ground_detail=55.000000\nground_texture_detail=6.000000\nground_texture_dim=512x512\nground_mipmaps=No\n"
         "texture_compress=Always\nrender_texture=Shaders/Copy\nuse_shader=No\nroost_density=420.000000\n"
         "lens_flare=No\nreflections=No\nhide_rider=Yes\nrigid_camera=Yes\nmodel_detail=33.000000\n"
         "model_texture_detail=4.000000\nfov=95.000000\nfirst_person_height=0.500000\nfirst_person_angle=12.000000\n"
         "third_person_height=7.000000\nthird_person_distance=15.000000\nvolume=6.000000\ncomp_volume=3.000000\n"
         "playback_mode=Race Against\nbillboard_optimize_lookahead=3\nmessage_lines=9\ndemo_backups=2\n"
         "map_scale=2.500000\n";
    const char* keys[] = {"throttle", "front_brake", "rear_brake", "left", "right", "clutch", "upshift",
                          "downshift", "dab", "back_up", "lean_forward", "lean_backward", "pause", "step",
                          "rewind", "skip", "prev", "next", "console", "screenshot"};
    for (int i = 0; i < 20; ++i) {
        char line[128];
        // Bindings 1, 5, 9, 13 and 17 are axes, the rest keys. The upper ends are multiples of
        // 1/16, from 0.8125 down to -0.1875, so they are exact in a float and in six decimals, and
        // they stay above the low end of -0.875; a range without width would be refused.
        if (i % 4 == 1)
            std::snprintf(line, sizeof line, "%s_key=(%f,%f)Joystick1 axis %d\n", keys[i], -0.875, 0.875 - i * 0.0625, i);
        else
            std::snprintf(line, sizeof line, "%s_key=(k)f%d\n", keys[i], i % 12 + 1);
        s += line;
    }
    return s;
}

// File order is kept, so comparing two results checks the order of the keys as well as their
// presence. A line without '=' comes back whole, since find() then gives npos.
std::vector<std::string> keys_of(const std::string& file) {
    std::vector<std::string> keys;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) keys.push_back(line.substr(0, line.find('=')));
    return keys;
}

TEST(ConfigFile, EveryKeyAndBindingReadsBackAsItWasWritten) {
    const std::string crafted = every_key_file();
    add_fuzz_seed("config", crafted);
    const std::string written = text_from_child([&] {
        scratch_search_folders folders = use_scratch_search_folders("config-every-key");
        init_log_and_find_game_data();
        write_whole_file(folders.home + "config", crafted);
        // The writer works from the settings in memory. A key the reader missed would come out
        // with its old value, which is why the crafted file avoids the defaults.
        read_config();
        write_config();
        return read_whole_file(folders.home + "config");
    });
    EXPECT_EQ(written, crafted);
    // The terms follow the file from top to bottom: screen and display lines, track, race options,
    // gates, two time trial lines, the setup keys, video mode and server, server history, graphics
    // to demo backups, map scale, bindings.
    EXPECT_EQ(keys_of(crafted).size(), 7u + 1 + 4 + 40 + 2 + setup_key_count + 2 + 16 + 25 + 1 + 20);
}

TEST(ConfigFile, AFirstRunWritesEveryKeyWithTheDefaults) {
    // A new process: the settings as a run starts with them.
    const child_result r = run_in_new_process([] {
        scratch_search_folders folders = use_scratch_search_folders("config-first-run");
        init_log_and_find_game_data();
        // The level and the preset go in before the read, so that a file's own lines could still
        // override them. In this empty folder there is no file, and they reach the written text
        // unchanged.
        apply_stability_level(int(opt_stability.value));
        apply_graphics_preset(preset_compatibility);
        read_config();
        write_config();
        const bool nothing_beside = !std::filesystem::exists(folders.home + "config.saving");
        // If the temporary file were still there, the added line would turn up in keys_of() as one
        // key too many and fail the comparison below.
        const std::string text = read_whole_file(folders.home + "config") + (nothing_beside ? "" : "left beside\n");
        std::fwrite(text.data(), 1, text.size(), stdout);
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string& written = r.out;
    EXPECT_EQ(keys_of(written), keys_of(every_key_file()));
    // Each entry ends in a line break so that the value must match to its end; without it
    // "xres=640" would also be found in "xres=6400".
    for (const char* line : {"xres=640\n", "track=hollowmere\n", "laps=5.000000\n", "slot19=Human\n", "slot17=Robot\n",
                             "slot00=Empty\n", "bike=vr250f(2017)\n", "name=Player\n", "stability=100.000000\n",
                             "restricted_lock=1.000000\n", "arcade=Yes\n", "ground_detail=70.000000\n",
                             "render_texture=Software\n", "fov=110.000000\n", "throttle_key=(k)x\n",
                             "rewind_key=(k)\\\n", "dab_key=(k)right ctrl\n", "screenshot_key=(k)s\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
}

TEST(ConfigFile, BadLinesAreSkippedAndTheRestIsRead) {
    const std::string out = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("config-bad-lines");
        init_log_and_find_game_data();
        // 1104 characters, all of which look like a valid fov setting. A reader that took just the
        // first part would set fov to its limit instead of leaving it at 110.
        const std::string long_line = "fov=" + std::string(1100, '9');
        // Read in pieces, the tail of this one would be "xres=640".
        const std::string long_name = "name=" + std::string(1018, 'a') + "xres=640";
        // The lines count from 1 with the empty one included, which puts the two long ones at 8
        // and 12. The set also covers a carriage return before the line break, a repeated key and
        // a last line without a line break.
        write_whole_file(folders.home + "config",
                         "no equals sign here\n\nxres=800\r\nfov =20\nfov=abc\nlaps=3\nlaps=4\n" + long_line +
                             "\nvolume=\nthrottle_key=(0.25,0.25)Joystick1 axis 0\nskill=expert\n" + long_name +
                             "\nyres=600");
        const int mark = message_ring_next;
        read_config();
        std::string s = std::to_string(config_xres) + " " + std::to_string(config_yres) + " " +
                        std::to_string(opt_laps.value) + " " + std::to_string(opt_fov.value) + " " +
                        std::to_string(opt_volume.value) + " " + control_bindings[bind_throttle].key_name + " " +
                        std::to_string(opt_skill.current) + "\n";
        for (const std::string& m : messages_since(mark)) s += m + "\n";
        return s;
    });
    // A line longer than the reader's buffer is skipped whole with one
    // message: the 1100 nines set nothing, the long name's tail is no
    // setting, and the lines after them keep their numbers.
    std::istringstream in(out);
    std::string first;
    std::getline(in, first);
    // The later laps line wins with 4. The three fov lines change nothing, nor do the empty
    // volume, the axis range of no width and the lower-case skill.
    EXPECT_EQ(first, "800 600 4.000000 110.000000 10.000000 x 0");
    std::vector<std::string> messages;
    for (std::string line; std::getline(in, line);) messages.push_back(line);
    // Just four lines earn a message; the empty line, the unknown key "fov " and the unreadable
    // values pass silently. This has to stop the test on failure, as the lines below index the
    // list.
    ASSERT_EQ(messages.size(), 4u) << out;
    EXPECT_EQ(messages[0], "@config line 1 has no '=': skipped");
    EXPECT_EQ(messages[1], "@config line 8 is too long: skipped");
    EXPECT_NE(messages[2].find("maps nothing: binding kept"), std::string::npos);
    EXPECT_EQ(messages[3], "@config line 12 is too long: skipped");
}

// A line that just fits is still read, at the end of the file too.
TEST(ConfigFile, TheLongestLineThatFitsIsRead) {
    const std::string out = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("config-longest-line");
        init_log_and_find_game_data();
        // The key and its '=' take 19 characters, so the line comes to 1022, the longest that is
        // read. The value is far too long for a server name, but that is dropped without a
        // message.
        const std::string fits = "server_name_hist02=" + std::string(1022 - 19, 'b');
        // A second line of 1021 characters and a short one without a line break follow. Reading
        // 720 from the last shows that the reader is still in step after both long lines.
        write_whole_file(folders.home + "config", fits + "\n" + fits.substr(0, fits.size() - 2) + "x\nxres=720");
        const int mark = message_ring_next;
        read_config();
        return std::to_string(messages_since(mark).size()) + " " + std::to_string(config_xres);
    });
    EXPECT_EQ(out, "0 720");
}

// The settings are written once, at shut-down: a failure there is the last
// chance to say they were lost.
TEST(ConfigFile, AFailedWriteIsReported) {
    const std::string out = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("config-unwritable");
        init_log_and_find_game_data();
        // The writer goes through "config.saving" first. A folder of that name can't be opened as
        // a file for writing, so the write fails in a repeatable way.
        std::filesystem::create_directories(folders.home + "config.saving");  // in the way
        const int mark = message_ring_next;
        write_config();
        std::string s;
        for (const std::string& m : messages_since(mark)) s += m + "\n";
        // The failure must also leave no "config" behind, not even a partial one.
        return s + (std::filesystem::exists(folders.home + "config") ? "written" : "absent");
    });
    EXPECT_EQ(out, "Can't write '@config'\nabsent");
}

TEST(SetupFiles, ASetupReadsBackAndNamesStayInTheSetupsFolder) {
    const std::string out = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("setup-files");
        init_log_and_find_game_data();
        apply_setup_key("bike", "lx125");
        set_text_field(opt_name, "Setup Rider");
        // Applied before the leveling below, because a level sets the whole table and would
        // overwrite the 33. Level 40 itself gives the roll damping of 60 expected at the end.
        apply_stability_level(40);
        stability_options[stab_leveling].value = 33;
        bike_setup_options[setup_fork_preload].value = 81;
        bike_setup_choices[aid_sticky_sit_dab]->current = 1;
        std::string s = std::to_string(write_setup_file("race day"));
        const std::string saved = read_whole_file(folders.home + "setups/race day");
        add_fuzz_seed("setups", saved);
        // Everything saved is now changed to something else, so the values reported after the read
        // can only have come from the file.
        apply_setup_key("bike", "vr125");
        set_text_field(opt_name, "Someone");
        apply_stability_level(100);
        bike_setup_options[setup_fork_preload].value = 50;
        bike_setup_choices[aid_sticky_sit_dab]->current = 0;
        s += std::to_string(read_setup_file("race day"));
        s += std::string(" ") + choice_text(opt_bike) + " " + opt_name.text + " " +
             std::to_string(stability_options[stab_leveling].value) + " " +
             std::to_string(stability_options[stab_roll_damping].value) + " " +
             std::to_string(bike_setup_options[setup_fork_preload].value) + " " +
             std::to_string(bike_setup_choices[aid_sticky_sit_dab]->current) + " " +
             std::to_string(std::count(saved.begin(), saved.end(), '\n')) + "\n";
        // Each name is tried for writing and for reading, and both must return 0: five names make
        // the ten zeros at the end of the expected text.
        for (const char* bad : {"../config", "/tmp/x", "a/b", "", "c:x"})
            s += std::to_string(write_setup_file(bad)) + std::to_string(read_setup_file(bad));
        // Refusing "a/b" must happen before any folder is made for it.
        s += std::filesystem::exists(folders.home + "setups/a") ? " made a" : "";
        return s;
    });
    EXPECT_EQ(out, "11 lx125 Setup Rider 33.000000 60.000000 81.000000 1 57\n0000000000");
}

// Stability levels between the table's columns give values a float reader
// cannot hold (13 gives a roll limit angle of 60.7500010...): what is
// written must read back to the same bytes.
TEST(SetupFiles, ASavedSetupReadsBackToTheSameBytes) {
    const std::string out = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("setup-round-trip");
        init_log_and_find_game_data();
        apply_setup_key("bike", "vr250f(2017)");  // and with it the bike graphics a setup names
        std::string s;
        // The levels fall between columns, and 37.9 also has a fraction that the slider keeps
        // while the table uses 37.
        for (const char* level : {"13", "37.9", "71", "99"}) {
            apply_setup_key("stability", level);
            // More digits than six decimals can hold, so a writer that rounds must round to
            // something that reads back and writes out the same.
            bike_setup_options[setup_rider_mass_distribution].value = 0.4123456789;
            write_setup_file("drift");
            const std::string first = read_whole_file(folders.home + "setups/drift");
            read_setup_file("drift");
            write_setup_file("drift");
            const std::string second = read_whole_file(folders.home + "setups/drift");
            // On a mismatch both texts go into the result, so the failing key shows in the test's
            // output.
            s += first == second ? "same " : "changed at " + std::string(level) + ": " + first + " / " + second;
        }
        return s;
    });
    EXPECT_EQ(out, "same same same same ");
}

TEST(GraphicsPresets, EachPresetGivesTheRenderValuesOfItsColumn) {
    // The options a preset sets are not compared directly; the columns are the globals that
    // derive_render_settings() makes from them. The last one is 0.125 over the preset's ground
    // detail: 70, 50, 70 and 90.
    struct row {
        int preset;
        int roost, reflections, texture_detail, first_ring, texture_size, compress, render;
        float lod_scale, lod_bias, detail_scale;
    } rows[] = {
        {preset_compatibility, 1000, 1, 1, 1, 64, 0, 0, 1.0f, 0.0f, 0.125f / 70},
        {preset_high_fps, 0, 0, 3, 3, 64, 1, 2, 3.375f, 12.5f, 0.125f / 50},
        {preset_normal, 1000, 1, 1, 1, 128, 1, 4, 1.0f, 0.0f, 0.125f / 70},
        {preset_high_detail, 1000, 1, 0, 0, 256, 0, 4, 0.5f, 0.0f, 0.125f / 90},
    };
    for (const row& r : rows) {
        apply_graphics_preset(r.preset);
        EXPECT_EQ(matching_graphics_preset(), r.preset);
        // The render globals change here, not when the preset is applied, so this call has to
        // stand between applying and checking.
        derive_render_settings();
        EXPECT_EQ(roost_frequency, r.roost) << r.preset;
        EXPECT_EQ(reflections_enabled, r.reflections) << r.preset;
        EXPECT_EQ(texture_detail, r.texture_detail) << r.preset;
        EXPECT_EQ(terrain_first_ring_level, r.first_ring) << r.preset;
        EXPECT_EQ(terrain_texture_size, r.texture_size) << r.preset;
        EXPECT_EQ(texture_compress_mode, r.compress) << r.preset;
        EXPECT_EQ(opt_render_texture, r.render) << r.preset;
        EXPECT_FLOAT_EQ(model_lod_scale, r.lod_scale) << r.preset;
        EXPECT_FLOAT_EQ(model_lod_bias, r.lod_bias) << r.preset;
        EXPECT_FLOAT_EQ(terrain_detail_scale, r.detail_scale) << r.preset;
    }
    // One option off by one is enough to leave every preset. The loop ended on high detail, so
    // taking the step back must find that preset again.
    opt_ground_detail.value += 1;
    EXPECT_EQ(matching_graphics_preset(), -1);
    EXPECT_STREQ(graphics_preset_name(-1), "Custom");
    opt_ground_detail.value -= 1;
    EXPECT_EQ(matching_graphics_preset(), preset_high_detail) << "back to the preset, back to its name";

    opt_model_detail.value = 0;
    opt_ground_detail.value = 0;
    derive_render_settings();
    EXPECT_EQ(model_lod_scale, 8.0f);
    EXPECT_EQ(model_lod_bias, 50.0f);
    EXPECT_TRUE(std::isfinite(terrain_detail_scale)) << "a detail of 0 never gives an infinite scale";
    // At a ground detail of 0 the scale comes out as it would for a detail of 1, instead of
    // dividing by zero.
    EXPECT_EQ(terrain_detail_scale, 0.125f);
    opt_model_detail.value = 20;
    derive_render_settings();
    EXPECT_FLOAT_EQ(model_lod_bias, 25.0f);

    apply_graphics_preset(preset_compatibility);
    derive_render_settings();
    // Set after the derivation, which has just given this global the compatibility preset's 0 and
    // would overwrite a value set earlier.
    opt_render_texture = 1;
}

// The two presets agree in roost, reflections, texture detail and model detail and differ in
// texture size, compression and render method. A match that stopped at the first equal options
// would name the wrong one, so both are tried.
TEST(GraphicsPresets, CompatibilityAndNormalShareTheirFirstColumnsButNotAll) {
    apply_graphics_preset(preset_normal);
    EXPECT_EQ(matching_graphics_preset(), preset_normal);
    apply_graphics_preset(preset_compatibility);
    EXPECT_EQ(matching_graphics_preset(), preset_compatibility);
    EXPECT_STREQ(graphics_preset_name(matching_graphics_preset()), "Compatibility");
}

}  // namespace
