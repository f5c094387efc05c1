// Camera keys: tick order when adding, which key a delete removes, and the
// key file read back as it was written.
#include "core/globals.h"
#include "game/camera_keys.h"
#include "game/options.h"
#include "support/support.h"
#include "track/billboards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

scratch_search_folders& folders() {
    // The static local is built on the first call, so the scratch folders are set up once and each
    // later call returns the same object.
    static scratch_search_folders f = use_scratch_search_folders("camera-keys");
    return f;
}
// Binding this reference at namespace scope makes the call during static initialisation, before a
// test body can read or write a key file.
[[maybe_unused]] const scratch_search_folders& early = folders();

// Each test starts with an empty key list. The free camera, current tick and field of view are
// globals that are not reset here, so a test must set the ones its result depends on.
class camera_keys_test : public ::testing::Test {
protected:
    void SetUp() override { clear_camera_keys(); }
    void TearDown() override { camera_keys.release(); }

    // A key takes its tick and pose from globals, so both must be in place before add_camera_key()
    // runs.
    void add_at(int tick, float x = 0) {
        current_tick = tick;
        free_camera.position[0] = x;
        add_camera_key();
    }
    std::vector<int> ticks() const {
        std::vector<int> t;
        for (const camera_key& k : camera_keys) t.push_back(k.tick);
        return t;
    }
};

TEST_F(camera_keys_test, keys_are_added_in_tick_order_and_equal_ticks_keep_their_order) {
    add_at(300);
    add_at(100, 1);
    add_at(200);
    add_at(100, 2);
    EXPECT_EQ(ticks(), (std::vector<int>{100, 100, 200, 300}));
    EXPECT_EQ(camera_keys[0].position[0], 1);
    EXPECT_EQ(camera_keys[1].position[0], 2) << "added later, placed after";
}

TEST_F(camera_keys_test, the_pose_is_the_free_camera_with_the_field_of_view) {
    free_camera.position[1] = 7;
    free_camera.yaw = 1.0f;
    free_camera.pitch = -0.4f;
    opt_fov.value = 65;
    add_at(5);
    const camera_key& k = camera_keys[0];
    EXPECT_EQ(k.position[1], 7);
    // The rotation is a quaternion in x, y, z, w order: yaw about y times pitch about x. Each uses
    // half its angle, so yaw 1.0 gives 0.5 and pitch -0.4 gives -0.2.
    EXPECT_FLOAT_EQ(k.rotation[0], std::cos(0.5f) * std::sin(-0.2f));
    EXPECT_FLOAT_EQ(k.rotation[1], std::sin(0.5f) * std::cos(-0.2f));
    EXPECT_FLOAT_EQ(k.rotation[2], -std::sin(0.5f) * std::sin(-0.2f));
    EXPECT_FLOAT_EQ(k.rotation[3], std::cos(0.5f) * std::cos(-0.2f));
    EXPECT_EQ(k.fov, 65);
    EXPECT_EQ(k.tick, 5);
}

TEST_F(camera_keys_test, delete_removes_the_nearest_key) {
    struct delete_case {
        std::vector<int> keys;
        int now;
        std::vector<int> left;
    };
    // Distance counts in both directions: at 140 the keys 100 and 200 are 40 and 60 away, so 100
    // goes. An empty list stays empty, and a lone key goes however far it is.
    const delete_case cases[] = {
        {{}, 0, {}},
        {{100}, 500, {}},
        {{100, 200}, 140, {200}},
        {{100, 200}, 160, {100}},
        {{100, 200}, 150, {200}},  // a tie removes the earlier key
        {{100, 200, 300}, 50, {200, 300}},
        {{100, 200, 300}, 900, {100, 200}},
        {{100, 200, 300}, 200, {100, 300}},
        // Keys from a file may lie more than 2^31 ticks from the current one.
        {{-2000000000, 2000000000, 2100000000}, 1500000000, {-2000000000, 2100000000}},
        {{-2000000000, 2000000000}, -1500000000, {2000000000}},
    };
    for (const delete_case& c : cases) {
        clear_camera_keys();
        for (int t : c.keys) add_at(t);
        current_tick = c.now;
        delete_camera_key();
        EXPECT_EQ(ticks(), c.left) << "at tick " << c.now;
    }
}

TEST_F(camera_keys_test, a_saved_list_reads_back_in_file_order) {
    free_camera.position[1] = 0;
    free_camera.yaw = 0.3f;
    free_camera.pitch = 0.1f;
    opt_fov.value = 72.25;
    add_at(10, 1.23456f);
    add_at(20, -50.5f);
    add_at(15, 1e4f);
    // Copied before the list is cleared, and already in tick order: 10, 15, 20.
    std::vector<camera_key> written(camera_keys.begin(), camera_keys.end());
    // Blanks around the name are trimmed while the inner space stays, so the file is "round trip".
    ASSERT_EQ(write_camera_keys("  round trip\t"), 1);
    const std::string text = read_whole_file(folders().home + "keycam/round trip");
    add_fuzz_seed("camera_keys", text);
    add_fuzz_seed("camera_keys", "0 0 0 0 0 0 1 90 300\n0 0 0 0 0 0 1 90 100\n");
    // Position and rotation get four decimals, the field of view two, and the tick comes last:
    // 1.23456 becomes 1.2346.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "1.2346 0.0000 0.0000 0.0494 0.1493 -0.0075 0.9875 72.25 10\n");
    clear_camera_keys();
    ASSERT_EQ(read_camera_keys("round trip"), 1);
    ASSERT_EQ(camera_keys.count, 3);
    for (int i = 0; i < 3; ++i) {
        const camera_key &a = written[size_t(i)], &b = camera_keys[i];
        // The tolerances are half a unit of the last written decimal.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.position[j], b.position[j], 5e-5f);
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.rotation[j], b.rotation[j], 5e-5f);
        EXPECT_NEAR(a.fov, b.fov, 5e-3f);
        EXPECT_EQ(a.tick, b.tick);
    }
    // A hand-written file may hold keys out of order: they stay as read.
    write_whole_file(folders().home + "keycam/unsorted", "0 0 0 0 0 0 1 90 300\n0 0 0 0 0 0 1 90 100\n");
    ASSERT_EQ(read_camera_keys("unsorted"), 1);
    // The three keys read before are gone: a read replaces the list.
    EXPECT_EQ(ticks(), (std::vector<int>{300, 100}));
}

TEST_F(camera_keys_test, bad_files_and_names) {
    // One key in the list, so that a failing call that emptied it would show.
    add_at(1);
    EXPECT_EQ(read_camera_keys("   "), 0) << "an empty name";
    EXPECT_EQ(write_camera_keys(""), 0);
    EXPECT_EQ(read_camera_keys("missing"), 0);
    EXPECT_EQ(write_camera_keys("../outside"), 0);
    EXPECT_EQ(write_camera_keys(std::string(1100, 'a').c_str()), 0);
    EXPECT_EQ(camera_keys.count, 1) << "failures leave the list";
    write_whole_file(folders().home + "keycam/empty", "");
    // A file without lines is a valid list of no keys, unlike a missing file.
    EXPECT_EQ(read_camera_keys("empty"), 1);
    EXPECT_EQ(camera_keys.count, 0);
    write_whole_file(folders().home + "keycam/broken", "1 2 3 0 0 0 1 90 4\n1 2 3 0 0 0 1 90\n5 5 5 0 0 0 1 90 6\n");
    add_fuzz_seed("camera_keys", read_whole_file(folders().home + "keycam/broken"));
    // The second line lacks its tick, eight numbers instead of nine. Reading stops there, so the
    // key at 6 is not loaded, although the old list has already been replaced.
    EXPECT_EQ(read_camera_keys("broken"), 0);
    EXPECT_EQ(ticks(), std::vector<int>{4}) << "the keys before the bad line stay";
}

}  // namespace
