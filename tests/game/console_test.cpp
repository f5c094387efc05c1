// The console: its editing keys and history, and every command of its table
// with what it changes and shows, refused lines and refused file names.
#include "core/data_files.h"
#include "core/globals.h"
#include "core/messages.h"
#include "game/camera_keys.h"
#include "game/command_line.h"
#include "game/console.h"
#include "game/demos.h"
#include "game/frame_loop.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "game/reliable_messages.h"
#include "present/engine_sound.h"
#include "present/hud.h"
#include "present/menus.h"
#include "present/race_info.h"
#include "present/scene.h"
#include "sim/bike.h"
#include "support/menu_keys.h"
#include "support/support.h"
#include "track/billboards.h"
#include "track/globals.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// SetUp binds these two codes to the page actions and the scrolling test sends them, so both must
// use the same constants.
constexpr int k_page_up = 0x1149, k_page_down = 0x1151;

// The static is built on the first call, so the folders are ready even when another initialiser
// asks for them, and every later call returns the same ones.
scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("console");
    return f;
}
// Binding this reference makes the call happen during static initialisation, so the scratch
// folders are in place before the first test body runs.
[[maybe_unused]] const scratch_search_folders& early = folders();

// The tests share one process and the console works on globals, so SetUp puts back the input,
// history, scroll, camera keys and chat clock. Display flags and settings such as the map scale
// are not among them; a test that changes those has to restore them itself if it matters.
class console : public ::testing::Test {
protected:
    // The fixture owns this bike and rider_slots[0] only points at it, so TearDown clears the slot
    // before the bike is destroyed.
    std::unique_ptr<bike> viewed = std::make_unique<bike>();

    void SetUp() override {
        bind_test_menu_keys();
        ui_keys[ui_page_up] = k_page_up;
        ui_keys[ui_page_down] = k_page_down;
        // Entry 0 is the line being edited and accepted lines start at entry 1, so an empty
        // history has a count of 1.
        console_history_count = 1;
        console_history_cursor = 0;
        console_history[0][0] = 0;
        console_scroll = 0;
        type("");
        camera_keys.count = 0;
        viewed_slot = 0;
        rider_slots[0] = nullptr;
        // With the last chat at 0, a clock of 100 puts a test's first chat line far past the
        // two-second hold.
        wall_clock = 100;
        last_chat_time = 0;
    }
    void TearDown() override {
        rider_slots[0] = nullptr;
        camera_keys.release();
    }

    // Replaces the input with text, caret at its end.
    void type(const char* text) {
        set_text_field(console_input, text);
        console_input.caret = int(std::strlen(text));
    }
    // Goes through the Enter key, so the history and the input take part; run() below calls the
    // command itself and gives its result.
    void enter(const char* text) {
        type(text);
        handle_console_key(k_enter);
    }
    // Runs a line and returns its result and the messages it showed.
    std::pair<int, std::vector<std::string>> run(const std::string& line) {
        // The mark is taken before the command, so messages left by earlier lines are not counted
        // as this one's.
        const int mark = message_ring_next;
        const int result = run_console_command(line.c_str());
        return {result, messages_since(mark)};
    }
    // Fills slot 0, the one viewed_slot names. Commands about the viewed bike, such as /pipe, are
    // refused while that slot is null.
    void view_bike(const char* engine_class) {
        viewed->info.engine_class = engine_class;
        rider_slots[0] = viewed.get();
    }
};

using lines = std::vector<std::string>;

TEST_F(console, enter_keeps_accepted_lines_newest_first_and_leaves_refused_ones_in_the_input) {
    enter("/togglefps");
    EXPECT_STREQ(console_input.text, "");
    EXPECT_EQ(console_input.caret, 0);
    enter("/nosuchcommand");
    EXPECT_STREQ(console_input.text, "/nosuchcommand") << "a refused line stays to be corrected";
    type("/toggletime");
    handle_console_key(k_kp_enter);
    // One entry for the edited line plus the two accepted ones; "/nosuchcommand" was refused and
    // is not kept.
    EXPECT_EQ(console_history_count, 3);
    EXPECT_STREQ(console_history[1], "/toggletime");
    EXPECT_STREQ(console_history[2], "/togglefps");
    EXPECT_EQ(draw_fps, 1);
    EXPECT_EQ(draw_time, 1);
    // A second toggle turns both displays off again for the tests that follow.
    enter("/togglefps");
    enter("/toggletime");
}

TEST_F(console, up_and_down_browse_the_history_and_keep_the_line_being_edited) {
    // Each command runs twice, so its flag ends as it began. Repeated lines are kept separately:
    // entries 1 and 2 are /togglegraph, 3 and 4 are /togglespy.
    enter("/togglespy");
    enter("/togglespy");
    enter("/togglegraph");
    enter("/togglegraph");
    type("half typed");
    handle_console_key(k_up);
    EXPECT_STREQ(console_input.text, "/togglegraph") << "Up from a fresh line shows the latest accepted line";
    EXPECT_EQ(console_input.caret, int(std::strlen("/togglegraph")));
    // With the first Up this makes eleven presses for four entries, so the cursor has to stop at
    // 4.
    for (int i = 0; i < 10; ++i) handle_console_key(k_up);
    EXPECT_STREQ(console_input.text, "/togglespy") << "Up past the oldest stays on the oldest";
    EXPECT_EQ(console_history_cursor, 4);
    // Ten presses from entry 4 run past the bottom as well; the cursor stops at 0, where the
    // unfinished line was kept.
    for (int i = 0; i < 10; ++i) handle_console_key(k_down);
    EXPECT_STREQ(console_input.text, "half typed");
    EXPECT_EQ(console_history_cursor, 0);
}

TEST_F(console, a_full_history_drops_its_oldest_line) {
    // Each of the two commands runs 60 times, an even number, so both flags come out unchanged.
    for (int i = 0; i < 120; ++i) enter(i % 2 ? "/togglespeed" : "/toggleping");
    EXPECT_EQ(console_history_count, console_history_size);
    enter("/fpshist");
    EXPECT_EQ(console_history_count, console_history_size);
    EXPECT_STREQ(console_history[1], "/fpshist");
    // Before the last line, entry k held the line of i = 120 - k, so entry 99 was i = 21, a
    // /togglespeed. After the shift it holds i = 22, a /toggleping.
    EXPECT_STREQ(console_history[99], "/toggleping") << "the entries shifted by one";
}

TEST_F(console, page_keys_scroll_the_log_within_its_range) {
    handle_console_key(k_page_down);
    EXPECT_EQ(console_scroll, 0);
    // More presses than there are steps, so the upper stop at 950 is reached. Presses beyond it
    // are not remembered: one Page Down gives 949 at once.
    for (int i = 0; i < 1000; ++i) handle_console_key(k_page_up);
    EXPECT_EQ(console_scroll, 950);
    handle_console_key(k_page_down);
    EXPECT_EQ(console_scroll, 949);
    console_scroll = 0;
}

TEST_F(console, other_keys_edit_the_line) {
    type("/fo");
    // The 8 is a backspace: "/fov", back to "/fo", "/fov" again, then the blank at the end.
    for (int c : {int('v'), 8, int('v'), int(' ')}) handle_console_key(c);
    EXPECT_STREQ(console_input.text, "/fov ");
}

TEST_F(console, chat_lines_are_held_two_seconds_apart) {
    // The line counts as accepted although no server is there to take it, and it still starts the
    // hold, as the next line shows.
    auto [sent, shown] = run("hello");
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(shown, lines{"Not connected to server"});
    // At 101 only one second has passed since the accepted line at 100, so the result is 0 and the
    // line is refused with a message.
    wall_clock += 1;
    std::tie(sent, shown) = run("again");
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(shown, lines{"No one likes a spammer"});
    // At 103 the accepted line is three seconds old, and the refused one in between has not moved
    // the time on by itself.
    wall_clock += 2;
    std::tie(sent, shown) = run("again");
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(last_chat_time, wall_clock);
}

// One console line with everything it is expected to do. The messages must match exactly, so an
// empty list means that the line is silent, and either function may be left empty.
struct command_case {
    const char* line;
    int result;
    lines shown;
    std::function<void()> before;  // sets up the state the line works on
    std::function<void()> check;   // what the line must have changed
};

// The rows run in order and build on each other, so they can't be shuffled or run alone.
// /togglespy goes off because the row before turned it on, /readkeys loads the file that
// /writekeys made, and a bare /mapscale shows what the last one set. The null slot set for /pipe
// also stays in place, and with it the later "/camangle 1 2" is refused.
TEST_F(console, every_command_does_what_its_table_row_says) {
    view_bike("125");
    // Numbers outside a range are held to its nearer end: 500 degrees becomes 170, a map scale of
    // 20 becomes 8 and 0 becomes 0.125, while "nan" changes nothing. A key at tick 256 is listed
    // at 2.00 seconds, 128 ticks to the second. File names lose the blanks around them but keep
    // those inside, so "  film one " is saved as "film one". Deleting from an empty key list still
    // reports success.
    const command_case cases[] = {
        {"/renderstats", 1, {}, [] { draw_render_stats = 0; render_stat_maxima[3] = 7; },
         [] { EXPECT_EQ(draw_render_stats, 1); EXPECT_EQ(render_stat_maxima[3], 0); }},
        {"/togglespy", 1, {"Spy mode ON"}, [] { spy_mode = 0; }, [] { EXPECT_EQ(spy_mode, 1); }},
        {"/togglespy", 1, {"Spy mode OFF"}, {}, [] { EXPECT_EQ(spy_mode, 0); }},
        {"/togglegraph", 1, {"Suspension graph ON"}, [] { telemetry_enabled = 0; }, [] { EXPECT_EQ(telemetry_enabled, 1); }},
        {"/bbopt 12", 1, {"Billboard optimization window is now 12"}, {}, [] { EXPECT_EQ(billboard_lookahead, 12); }},
        {"/bbopt", 1, {"Billboard optimization window is now 12"}, {}, [] { EXPECT_EQ(billboard_lookahead, 12); }},
        {"/camangle 90 -45", 1, {"Camera aimed"}, [] { free_camera.yaw_rate = free_camera.pitch_rate = 3; },
         [] {
             // The command takes degrees and stores radians: 90 becomes half of pi and -45 minus a
             // quarter of it.
             EXPECT_FLOAT_EQ(free_camera.yaw, 1.5707964f);
             EXPECT_FLOAT_EQ(free_camera.pitch, -0.78539819f);
             // Both rates were set to 3 beforehand, so a zero here shows that aiming the camera
             // also stops its turning.
             EXPECT_EQ(free_camera.yaw_rate, 0);
             EXPECT_EQ(free_camera.pitch_rate, 0);
         }},
        {"/camangle 10", 1, {"Usage: camangle <yaw> <pitch>"}, {}, [] { EXPECT_FLOAT_EQ(free_camera.yaw, 1.5707964f); }},
        {"/fov75", 1, {"fov set"}, {}, [] { EXPECT_EQ(opt_fov.value, 75); }},
        {"/fov 80", 1, {"fov set"}, {}, [] { EXPECT_EQ(opt_fov.value, 80); }},
        {"/fov 500", 1, {"fov set"}, {}, [] { EXPECT_EQ(opt_fov.value, 170) << "held to the setting's range"; }},
        {"/fov wide", 1, {"Usage: fov <degrees>"}, {}, [] { EXPECT_EQ(opt_fov.value, 170); }},
        {"/fpshist", 1, {"128=1 64=0 32=0 16=0 8=0 4=0 2=0 1=5 "},
         [] { frame_time_histogram[0] = 1; frame_time_histogram[7] = 5; },
         [] { EXPECT_EQ(frame_time_histogram[7], 0) << "the counts start over"; }},
        {"/forcereload", 1, {"Track will be reloaded on next restart"}, [] { track_reload_needed = 0; },
         [] { EXPECT_EQ(track_reload_needed, 1); }},
        {"/addkey", 1, {"Keyframe added"}, [] { current_tick = 256; free_camera.position[0] = 3; },
         [] { ASSERT_EQ(camera_keys.count, 1); EXPECT_EQ(camera_keys[0].tick, 256); }},
        {"/listkeys", 1, {"pos = { 3.00, 0.00, 0.00 }, rot = { -0.27, 0.65, 0.27, 0.65 }, time = 2.00"}, {}, {}},
        {"/writekeys  film one ", 1, {"Camera keys saved"}, {},
         [] { EXPECT_FALSE(read_whole_file(folders().home + "keycam/film one").empty()); }},
        {"/clearkeys", 1, {"Keyframes cleared"}, {}, [] { EXPECT_EQ(camera_keys.count, 0); }},
        {"/readkeys film one", 1, {"Camera keys updated"}, {}, [] { EXPECT_EQ(camera_keys.count, 1); }},
        {"/deletekey", 1, {"Keyframe deleted"}, {}, [] { EXPECT_EQ(camera_keys.count, 0); }},
        {"/rmkey", 1, {"Keyframe deleted"}, {}, {}},
        {"/readkeys nothing here", 1, {"Error reading camera keys"}, [] { add_camera_key(); },
         [] { EXPECT_EQ(camera_keys.count, 1) << "a missing file leaves the list"; }},
        {"/writekeys", 1, {"Error saving camera keys"}, {}, {}},
        {"/togglekeycam", 1, {"Keycam mode ON"}, [] { camera_path_active = 0; }, [] { EXPECT_EQ(camera_path_active, 1); }},
        {"/togglekeycam", 1, {"Keycam mode OFF"}, {}, {}},
        {"/togglefps", 1, {"FPS display ON"}, [] { draw_fps = 0; }, [] { EXPECT_EQ(draw_fps, 1); }},
        {"/toggletime", 1, {"Time display ON"}, [] { draw_time = 0; }, [] { EXPECT_EQ(draw_time, 1); }},
        {"/toggleping", 1, {"Ping display OFF"}, [] { draw_ping = 1; }, [] { EXPECT_EQ(draw_ping, 0); }},
        {"/togglespeed", 1, {"Speed display ON"}, [] { draw_speed = 0; }, [] { EXPECT_EQ(draw_speed, 1); }},
        {"/messagelines 7", 1, {"Maximum showing messages is now 7"}, {}, [] { EXPECT_EQ(message_lines_max, 7); }},
        {"/ messagelines", 1, {"Maximum showing messages is now 7"}, {}, {}},
        {"/mapscale 20", 1, {"Map scale set to 8.000000"}, {}, [] { EXPECT_EQ(map_scale, 8.0f); }},
        {"/mapscale 0", 1, {"Map scale set to 0.125000"}, {}, [] { EXPECT_EQ(map_scale, 0.125f); }},
        {"/mapscale", 1, {"Map scale set to 0.125000"}, {}, {}},
        {"/mapscale nan", 1, {"Map scale set to 0.125000"}, {}, {}},
        {"/camangle nan 3", 1, {"Usage: camangle <yaw> <pitch>"}, {}, [] { EXPECT_FLOAT_EQ(free_camera.yaw, 1.5707964f); }},
        {"/hfvol", 1, {"0.000000\n"}, {}, {}},
        {"\\togglefps", 1, {"FPS display OFF"}, {}, [] { EXPECT_EQ(draw_fps, 0); }},
        // Refused lines, silently.
        {"/togglefps ", 0, {}, {}, [] { EXPECT_EQ(draw_fps, 0) << "exact names take nothing after them"; }},
        {"/TOGGLEFPS", 0, {}, {}, {}},
        {"/nosuchcommand", 0, {}, {}, {}},
        {"/", 0, {}, {}, {}},
        {"/mapscale2", 0, {}, {}, {}},
        {"/pipe", 0, {}, [] { rider_slots[0] = nullptr; }, {}},
        {"/camangle 1 2", 0, {}, {}, {}},
        {"", 0, {}, {}, {}},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.line);
        // The preparation has to come before run(), and the check after it; empty functions are
        // skipped because calling one would throw.
        if (c.before) c.before();
        auto [result, shown] = run(c.line);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(shown, c.shown);
        if (c.check) c.check();
    }
    // SetUp does not touch these two, and the rows leave them at 0.125 and 7.
    map_scale = 1;
    message_lines_max = 4;
}

TEST_F(console, file_names_outside_the_key_folder_are_refused) {
    // Gives the list one key, so that the count at the end shows that a refused read did not empty
    // it.
    add_camera_key();
    for (const char* line : {"/writekeys ../escape", "/writekeys a/../../escape", "/writekeys \\..\\escape",
                             "/readkeys ../../etc/passwd"}) {
        SCOPED_TRACE(line);
        auto [result, shown] = run(line);
        // The line is still a known command, hence the 1; the refusal shows only in the last
        // message.
        EXPECT_EQ(result, 1);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown.back() == "Error saving camera keys" || shown.back() == "Error reading camera keys");
    }
    EXPECT_EQ(camera_keys.count, 1);
    // From the keycam folder, "../escape" would land directly in the home folder, so that is where
    // a leak would show.
    EXPECT_TRUE(read_whole_file(folders().home + "escape").empty());
    const std::string long_name = "/writekeys " + std::string(1016, 'k');
    EXPECT_EQ(run(long_name).second, lines{"Error saving camera keys"}) << "too long for its buffer: refused, not cut";
}

// The commands that hand their line to the setup files, the upload and the
// track information file: what the console itself shows last.
TEST_F(console, setup_upload_and_track_info_commands) {
    struct last_case {
        const char* line;
        const char* last;  // the last line shown, or null for none
    };
    // This is the name /writesetup stores, so it has to be set before the rows run.
    set_text_field(opt_name, "Written Name");
    const last_case cases[] = {
        {"/writesetup  mine ", "Setup written"},
        {"/writesetup", "Error writing setup"},
        {"/writesetup ../../outside", "Error writing setup"},
        {"/readsetup ../setups/mine", "Error reading setup"},
        {"/readsetup missing", "Error reading setup"},
        {"/readsetup mine", "Setup updated"},
        {"/sendfile ../secret", "Filename may only contain alphanumeric characters, '_' or '.'"},
        {"/sendfile  nothing.txt", "Can't open file"},
        {"/savetrackinfo", nullptr},
        {"/demobackups 3", "Now keeping 3 demo backups"},
        {"/demobackups", "Now keeping 3 demo backups"},
    };
    for (const last_case& c : cases) {
        SCOPED_TRACE(c.line);
        if (std::strcmp(c.line, "/readsetup mine") == 0) {
            // The name is changed and the flag cleared just before the read. Only a real read of
            // the file can then bring "Written Name" back and set rider_info_changed to 1.
            set_text_field(opt_name, "Other");
            rider_info_changed = 0;
        }
        // "/readsetup ../setups/mine" is refused although it names the file written two rows
        // earlier: the form of the name decides, not where it ends up.
        auto [result, shown] = run(c.line);
        EXPECT_EQ(result, 1);
        if (c.last) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), c.last);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
    EXPECT_STREQ(opt_name.text, "Written Name") << "the setup read back";
    EXPECT_EQ(rider_info_changed, 1);
    EXPECT_TRUE(std::filesystem::exists(folders().home + "setups/mine"));
    // Two steps up from the setups folder is one above home, the place the refused name pointed
    // at.
    EXPECT_FALSE(std::filesystem::exists(folders().home + "../outside"));
}

TEST_F(console, namedemo_names_the_demo_being_recorded) {
    time_trial_mode = 0;
    // Naming needs a running recording, so the same command fails here and works after
    // start_demo_recording().
    EXPECT_EQ(run("/namedemo first").second, lines{"Not currently recording a demo"});
    start_demo_recording();
    ASSERT_EQ(is_recording_demo(), 1);
    // Blanks before the name are skipped and the missing ".bvdemo" is added.
    EXPECT_EQ(run("/namedemo  race1").second, lines{"Demo name updated"});
    EXPECT_STREQ(demo_save_name, "race1.bvdemo");
    EXPECT_EQ(run("/namedemo race2.bvdemo and more").second, lines{"Demo name updated"});
    EXPECT_STREQ(demo_save_name, "race2.bvdemo") << "the first word, already ending in .bvdemo";
    for (const char* refused : {"/namedemo ../up", "/namedemo sub/dir", "/namedemo"}) {
        auto [result, shown] = run(refused);
        EXPECT_EQ(result, 1);
        // How these are refused is left open: with a message or without one, as long as the name
        // is not reported as updated.
        EXPECT_TRUE(shown.empty() || shown.back() != "Demo name updated") << refused;
    }
    // With the seven characters of ".bvdemo", 1016 letters come to 1023; one letter more is
    // refused instead of cut.
    EXPECT_EQ(run("/namedemo " + std::string(1017, 'n')).second, lines{"Name too long"});
    EXPECT_EQ(run("/namedemo " + std::string(1016, 'n')).second, lines{"Demo name updated"});
    // Replaces the very long name, so that the finished demo gets one that can be checked on disk.
    EXPECT_EQ(run("/namedemo race2.bvdemo").second, lines{"Demo name updated"});
    // In time trial mode the command is refused even though the recording is still open.
    time_trial_mode = 1;
    EXPECT_EQ(run("/namedemo other").second, lines{"Not currently recording a demo"});
    time_trial_mode = 0;
    finish_demo_recording();
    EXPECT_TRUE(std::filesystem::exists(folders().home + "demos/race2.bvdemo"));
    EXPECT_STREQ(demo_save_name, "");
}

TEST_F(console, online_chat_goes_into_the_reliable_queue) {
    // A socket number that is not negative makes the console take itself as connected, so the chat
    // line is queued and no "Not connected to server" appears.
    net_socket = 7;
    EXPECT_EQ(run("hello all"), std::make_pair(1, lines{}));
    // Put back before the ASSERT, which would leave the test early and hand the fake socket to the
    // next one.
    net_socket = -1;
    ASSERT_NE(reliable_queue, nullptr);
    free_reliable_messages();
}

TEST_F(console, pipe_defaults_follow_the_engine_class) {
    // The five numbers are the values the line should end up with, whether they were typed or
    // taken from the class.
    struct pipe_case {
        const char* engine_class;
        const char* line;
        float length, spread, reflection;
        int first, last;
    };
    // What is typed replaces the defaults from the left, and the rest stays with the class: "/pipe
    // 3" on a 250f changes the length but keeps 0.918 and -0.85. The last row types all five.
    const pipe_case cases[] = {
        {"125", "/pipe", 1.75f, 0.3f, -0.75f, 0, 15},
        {"450f", "/pipe", 5.0f, 0.918f, -0.85f, 0, 15},
        {"250f", "/pipe 3", 3.0f, 0.918f, -0.85f, 0, 15},
        {"250", "/pipe 2 0.5 -0.5 2 9", 2.0f, 0.5f, -0.5f, 2, 9},
    };
    for (const pipe_case& c : cases) {
        SCOPED_TRACE(c.line);
        view_bike(c.engine_class);
        engine_sound_profile expected{};
        // The expected tables come from the same function the game uses, so the test is about
        // which arguments are chosen and not about the table's arithmetic.
        set_engine_profile_pipe(expected, c.length, c.spread, c.reflection, c.first, c.last);
        // Cleared for each case, so that tables left by the case before can't pass for this one's.
        rider_voices[0].profile = {};
        EXPECT_EQ(run(c.line), std::make_pair(1, lines{"Pipe updated"}));
        EXPECT_EQ(std::memcmp(rider_voices[0].profile.tap_delays, expected.tap_delays, sizeof expected.tap_delays), 0);
        EXPECT_EQ(std::memcmp(rider_voices[0].profile.tap_gains, expected.tap_gains, sizeof expected.tap_gains), 0);
    }
}

TEST_F(console, hfvol_sums_every_height_sample) {
    terrain& ground = *current_terrain;
    float heights[4] = {1.5f, 2.0f, -0.5f, 4.0f};
    // The terrain is shared, and heights is a local array, so the old pointer and size must be
    // back before the test returns. The check in between is an EXPECT, which lets the restore run
    // even if it fails.
    float* saved = ground.heights;
    const int saved_size = ground.grid_size;
    ground.heights = heights;
    ground.grid_size = 2;
    // 1.5 + 2.0 - 0.5 + 4.0 over the four samples of a 2 by 2 grid.
    EXPECT_EQ(run("/hfvol").second, lines{"7.000000\n"});
    ground.heights = saved;
    ground.grid_size = saved_size;
}

TEST_F(console, listfiles_shows_the_file_index_filtered_without_regard_to_case) {
    write_whole_file(folders().data + "tracks/alpha/desc", "Alpha");
    add_fuzz_seed("desc", "Alpha");
    add_fuzz_seed("desc", "Beta Valley\r\nsecond line\n");
    write_whole_file(folders().data + "Tracks/Beta/desc", "Beta");
    write_whole_file(folders().data + "other.txt", "x");
    // The files were just written, so an index built earlier must go before the command lists
    // them.
    release_file_index();
    auto [result, all] = run("/listfiles");
    EXPECT_EQ(result, 1);
    // Only a lower bound, since other tests may have left files in the same folders.
    EXPECT_GE(all.size(), 3u);
    // "DESC" finds both desc files, one under tracks and one under Tracks, and leaves out
    // other.txt.
    auto [filtered_result, shown] = run("/listfiles  DESC");
    EXPECT_EQ(filtered_result, 1);
    ASSERT_EQ(shown.size(), 2u);
    for (const std::string& line : shown) EXPECT_NE(line.find(" -> "), std::string::npos) << line;
    EXPECT_EQ(run("/listfilesx").first, 0) << "a word command needs a blank after its name";
}

}  // namespace
