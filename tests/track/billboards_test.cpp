// Billboards with their colour prefix, the "billboards" and "flaggers"
// files with their bad lines, and the track-side cameras with their gate
// lines.
#include "core/messages.h"
#include "support/small_track.h"
#include "support/support.h"
#include "track/billboards.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const scratch_search_folders& folders = track_test_folders("billboards");

// Ten gates of radius 5, 10 ft apart along x and all facing +z. Valid gate numbers are therefore 0
// to 9, which the clamping of flagger gates is checked against.
std::string ten_gates() {
    std::string text = "checkpoints:\n";
    for (int i = 0; i < 10; ++i) text += "5 [" + std::to_string(10 * i) + " 0 0] [0 0 1]\n";
    return text + "firstlap: 0 1\nnormallap: 2 3 4 5 6 7 8 9 0 1\n";
}

// Holds the loaded track between calls, so a test can look at the global tables after load()
// returns. read_cameras_text() writes into that track's folder, so load() has to come first.
struct Billboards : ::testing::Test {
    std::unique_ptr<current_small_track> track;

    // Loads a track on flat ground at height 3 with these files; the
    // messages of its object files.
    std::vector<std::string> load(const std::map<std::string, std::string>& files) {
        // The old track has to go before the new one is built: the assignment below constructs its
        // right side first, so without this both would exist at once.
        track.reset();
        small_track_folder folder(folders.data, 3, 8.0f, 3.0f, 3.0f);
        folder.files["timing_gates"] = ten_gates();
        // Runs after the default gates are set, so a test may replace "timing_gates" as well as
        // add files.
        for (const auto& [name, text] : files) folder.files[name] = text;
        const int mark = message_ring_next;
        track = std::make_unique<current_small_track>(std::move(folder));
        EXPECT_EQ(track->loaded, 1);
        std::vector<std::string> messages = messages_since(mark);
        // These messages do not come from the object files; dropping them lets tests compare the
        // whole list exactly.
        std::erase_if(messages, [](const std::string& m) { return m.starts_with("Terrain texture rendering"); });
        return messages;
    }
    std::vector<std::string> read_cameras_text(const std::string& text) {
        const std::string path = track->folder.path("cameras");
        write_whole_file(path, text);
        const int mark = message_ring_next;
        read_cameras(path.c_str());
        return messages_since(mark);
    }
    void TearDown() override {
        // The track goes before the cameras are released, not later with the fixture's members.
        track.reset();
        trackside_cameras.release();
    }
};

TEST_F(Billboards, TheLoaderMakesTheParticlesFirst) {
    load({{"billboards", "[10 1 20] 2 3 #ff8000#flag.png\n[30 0 40] 1 1 #ff80g0#flag.png\n"}});
    // Both lines count: a malformed colour does not cost the billboard.
    ASSERT_EQ(billboards.count, debris_particle_count + 2);
    EXPECT_EQ(debris_particle_billboards[0], 0);
    EXPECT_EQ(debris_particle_billboards[debris_particle_count - 1], debris_particle_count - 1);
    EXPECT_EQ(first_saved_billboard, debris_particle_count);
    // The sort buffer has two entries for each billboard, particles included.
    EXPECT_EQ(billboard_sort_buffer.count, 2 * billboards.count);
    const billboard& tinted = billboards[debris_particle_count];
    // ff, 80 and 00 give 255, 128 and 0; the fourth value stays at 255.
    EXPECT_EQ(std::vector<int>(tinted.tint, tinted.tint + 4), (std::vector<int>{255, 128, 0, 255}));
    // The file's height is above the ground: 3 + 1 = 4.
    EXPECT_EQ(tinted.position[1], 4.0f);
    EXPECT_EQ(tinted.height_offset, 1.0f);
    EXPECT_EQ(tinted.size, 2.0f);
    EXPECT_EQ(tinted.size2, 3.0f);
    // Not six hex digits: the whole name is the texture's, untinted.
    const billboard& plain = billboards[debris_particle_count + 1];
    EXPECT_EQ(std::vector<int>(plain.tint, plain.tint + 4), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(Billboards, BadLinesEndTheFileWithOneMessage) {
    // kept is the number of billboards from the file that survive, those read before the bad line.
    struct bad_file {
        const char* what;
        std::string text;
        std::string message;
        int kept;
    };
    const std::vector<bad_file> cases = {
        {"no name", "[1 0 1] 1 1 a.png\n[1 0 1] 1 1\n[1 0 1] 1 1 a.png\n", "billboards line 2: bad billboard", 1},
        {"not finite", "[1 0 1] 1 1e99 a.png\n", "billboards line 1: not a finite number", 0},
        {"outside behind a colour", "[1 0 1] 1 1 #ffffff#../../secret.png\n", "billboards line 1: refused file name", 0},
        {"an overlong line", "[1 0 1] 1 1 a.png " + std::string(2000, ' ') + "\n", "billboards line 1: line too long", 0},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.what);
        add_fuzz_seed("billboards", c.text);
        EXPECT_EQ(load({{"billboards", c.text}}), std::vector<std::string>{c.message});
        EXPECT_EQ(billboards.count - first_saved_billboard, c.kept);
    }
}

const std::string marshal_header =
    "[1 0 2] [3 0 4] 1.5 2.5 3\n"
    "move0.png move1.png move2.png move3.png move4.png\n";

TEST_F(Billboards, FlaggerGatesAreClampedToTheGates) {
    const std::string text = marshal_header +
                             "[5 0 5] 1 1\nfixed0.png fixed1.png fixed2.png fixed3.png\n"
                             "[6 0 6] 1 1 300 -5 2 -1 idle.png wave.png\n"
                             "[7 0 7] 1 1 0 1 2 3 idle.png wave.png\n";
    add_fuzz_seed("billboards", text);
    EXPECT_TRUE(load({{"flaggers", text}}).empty());
    ASSERT_EQ(timing_gate_count, 10);
    ASSERT_EQ(flaggers.count, 2);
    // Gate numbers are held between -1 and the last gate: 300 becomes 9 and -5 becomes -1, while 2
    // and -1 stay.
    EXPECT_EQ(std::vector<int>(flaggers[0].gates, flaggers[0].gates + 4), (std::vector<int>{9, -1, 2, -1}));
    EXPECT_EQ(flagger_templates.moving_billboard, debris_particle_count);
    EXPECT_EQ(flagger_templates.fixed_billboard, debris_particle_count + 1);
    EXPECT_EQ(flaggers[0].billboard, debris_particle_count + 2);
    EXPECT_EQ(flagger_templates.moving_duration, 3.0f);
    EXPECT_EQ(flagger_templates.moving_to[2], 4.0f);
    // One billboard each for the moving marshal, the fixed one and the two flaggers come after the
    // particles, so the saved ones start four further on.
    EXPECT_EQ(first_saved_billboard, debris_particle_count + 4);
}

TEST_F(Billboards, FlaggerFilesThatEndEarly) {
    EXPECT_TRUE(load({{"flaggers", marshal_header}}).empty());
    EXPECT_EQ(flagger_templates.moving_billboard, debris_particle_count);
    EXPECT_EQ(flagger_templates.fixed_billboard, -1);
    EXPECT_EQ(flaggers.count, 0);

    // Loading without the file puts back the defaults: the 3 from the header above does not linger
    // as the duration.
    EXPECT_TRUE(load({}).empty());
    EXPECT_EQ(flagger_templates.moving_billboard, -1);
    EXPECT_EQ(flagger_templates.fixed_billboard, -1);
    EXPECT_EQ(flagger_templates.moving_duration, 1.0f);

    EXPECT_EQ(load({{"flaggers", marshal_header + "[5 0 5] 1 1\nfixed0.png f f f\n[6 0 6] 1 1 300 x\n"}}),
              std::vector<std::string>{"flaggers line 5: bad flagger"});
    EXPECT_EQ(flagger_templates.fixed_billboard, debris_particle_count + 1);
    EXPECT_EQ(flaggers.count, 0);
}

TEST_F(Billboards, CamerasTakeTheirSettingsAndGates) {
    load({});
    // Settings and gates belong to the next addcamera, so gates 3, 4 and 7, named after camera 0,
    // get camera 1. A gate line ends at the first entry that is no valid gate: 5 after x and 2
    // after 300 are not set. "gates" is not taken for "gate". The indented gate line counts, but
    // the indented addcamera and the one with two numbers add nothing and give no message.
    const std::string text =
        "fov -60\n"
        "addcamera 10 5 20\n"
        "gate 3 4 x 5\n"
        "gate 300 2\n"
        "gates 1\n"
        "  gate 7\n"
        "autofovsize -12\n"
        "addcamera 30 5 40\n"
        "  addcamera 1 1 1\n"
        "addcamera 1 1\n"
        "gate 9\n";
    add_fuzz_seed("billboards", text);
    EXPECT_TRUE(read_cameras_text(text).empty());
    ASSERT_EQ(trackside_cameras.count, 2);
    // The sign is dropped, and the setting lasts for one camera only: the next is back at 90.
    EXPECT_EQ(trackside_cameras[0].fov, 60.0f);
    EXPECT_EQ(trackside_cameras[1].fov, 90.0f);
    EXPECT_EQ(trackside_cameras[0].position[1], 8.0f);
    EXPECT_EQ(trackside_cameras[1].position[1], 8.0f);
    EXPECT_EQ(trackside_cameras[0].autofovsize, 0.0f);
    EXPECT_EQ(trackside_cameras[1].autofovsize, 12.0f);
    EXPECT_EQ(trackside_cameras[1].yaw, 0.0f);
    std::vector<int> expected(gate_camera_count, -1);
    expected[3] = expected[4] = 1;
    expected[7] = 1;
    expected[9] = 2;  // after the last camera: names no camera
    EXPECT_EQ(std::vector<int>(gate_cameras, gate_cameras + gate_camera_count), expected);
}

TEST_F(Billboards, BadCameraLinesAreReportedAndIgnored) {
    load({});
    EXPECT_EQ(read_cameras_text("addcamera 1 1 1\naddcamera 1 inf 1\n" + std::string(1500, 'z') + "\naddcamera 2 2 2\n"),
              (std::vector<std::string>{"cameras line 2: not a finite number", "cameras line 3: line too long"}));
    EXPECT_EQ(trackside_cameras.count, 2);
    // A camera without a field of view keeps the default one.
    EXPECT_EQ(read_cameras_text("fov 0\naddcamera 1 1 1\n"),
              (std::vector<std::string>{"cameras line 1: no field of view"}));
    // Each read starts the list afresh: one camera, not three.
    ASSERT_EQ(trackside_cameras.count, 1);
    EXPECT_EQ(trackside_cameras[0].fov, 90.0f);
    // A missing file empties the cameras and their gates.
    gate_cameras[4] = 0;
    read_cameras(track->folder.path("no-such-file").c_str());
    EXPECT_EQ(trackside_cameras.count, 0);
    EXPECT_EQ(gate_cameras[4], -1);
}

}  // namespace
