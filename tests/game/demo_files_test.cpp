// Demo files: the header of each version with its refusals, the chunk chain,
// recording (the chunk of 16 ticks, the numbered backups, the demo written
// beside its name and kept whole when the disk fails) and playback as a
// table of good, truncated, reordered and hostile files, the read-ahead,
// the old fixed records and seeking back and forth.
#include "game/demos.h"

#include "core/data_files.h"
#include "core/globals.h"
#include "core/messages.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "support/race_harness.h"
#include "support/support.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Filled by DemoFolders before the first test; until then the paths are empty, so nothing may use
// them during static initialisation.
scratch_search_folders folders;

class DemoFolders : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("demo-files");
        // Listed skins, and a material map that is never one.
        for (const char* skin : {"rider_body-alt1.png", "skins/wheels-alt2.png", "rider_body-alt1_norm.png"})
            write_whole_file(folders.data + skin, "png");
    }
};
// The framework takes ownership of the environment and runs its SetUp once before all tests. The
// pointer exists only so that the registration runs at start-up.
[[maybe_unused]] ::testing::Environment* const demo_folders = ::testing::AddGlobalTestEnvironment(new DemoFolders);

// ---- Building demo files ----

std::string le32(unsigned int v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(v >> (8 * i));
    return s;
}

// A state whose first bytes say who and when; the rest upright.
std::string state_bytes(int ordinal, int tick, double x = 0.5) {
    std::string s(packed_state_bytes, '\0');
    // The place is a fraction of the terrain's size, scaled to 24 bits and written lowest byte
    // first. 0.5 gives 8388607, the bytes ff ff 7f.
    const unsigned int q = unsigned(x * 16777215);
    for (int i = 0; i < 3; ++i) s[std::size_t(i)] = char(q >> (8 * i));
    // A marker that lets a test tell whose state came back; the old-version test reads this byte
    // again.
    s[3] = char(ordinal);
    s[6] = char(tick);
    s[9] = s[10] = s[26] = s[27] = char(0xff);  // w = 1
    return s;
}

// One byte of ordinal and four of tick go in front of the packed state. Together they are the 44
// bytes that the length checks below count with.
std::string record(int ordinal, int tick, double x = 0.5) {
    return std::string(1, char(ordinal)) + le32(unsigned(tick)) + state_bytes(ordinal, tick, x);
}

// The length is not kept here: chain() takes it from the payload, so head and payload can't
// disagree unless a test cuts the result.
struct chunk {
    int type;
    int tick;
    std::string payload;
};

// Joins chunks the way a demo file holds them, each length keyed with the one before. The default
// of 0 suits the first chunk of a file; a piece meant to follow other chunks must be given the
// length of the last of them.
std::string chain(const std::vector<chunk>& chunks, unsigned int previous = 0) {
    std::string out;
    for (const chunk& c : chunks) {
        unsigned char head[demo_chunk_head_bytes];
        encode_demo_chunk_head(head, {unsigned(c.payload.size()), c.tick, c.type}, previous);
        previous = unsigned(c.payload.size());
        out += std::string(reinterpret_cast<const char*>(head), sizeof head) + c.payload;
    }
    return out;
}

// A state chunk at tick with one record per rider at each of ticks.
chunk states(int tick, std::vector<int> ticks, int riders = 2) {
    chunk c{demo_chunk_states, tick, ""};
    // Riders are the outer loop, so all of one rider's ticks come before the next rider's. Four
    // ticks of two riders make 8 records, 352 bytes.
    for (int r = 0; r < riders; ++r)
        for (int t : ticks) c.payload += record(r, t);
    return c;
}

// After the version come the rider count, the duration, the extra laps and the start tick. Then
// follow the track and, for each rider, a bike line, a number, a name and an empty line.
const std::string two_riders = "BV06 2 0 5 1700\ntrk\nsp125||||\n7\nAnn\n\nsp125||||\n8\nBo\n\n";

// ---- The header ----

struct header_row {
    const char* what;
    std::string text;
    int ok;
    int version = 0, riders = 0, start_tick = 0;
};

TEST(DemoHeader, EachVersionReadsAndABadHeaderIsRefused) {
    // Versions 4 to 6 are read and their neighbours refused. A start tick that is absent becomes
    // 1792, but with the extra laps missing as well the header is refused. A version 5 rider has
    // two lines; a version 6 rider ends at an empty line, and extra lines before it are passed
    // over.
    const header_row rows[] = {
        {"version 6", two_riders, 1, 6, 2, 1700},
        {"no start tick", "BV06 1 7680 0\ntrk\nsp125||||\n7\nAnn\n\n", 1, 6, 1, 1792},
        {"version 5: two lines a rider", "BV05 2 0 3 1800\ntrk\nsp125||||\n7\nsp125||||\n9\n", 1, 5, 2, 1800},
        {"version 4", "BV04 1 0 3\ntrk\nsp125\n7\n", 1, 4, 1, 1792},
        {"no riders", "BV06 0 0 3 1800\ntrk\n", 1, 6, 0, 1800},
        {"lines after the name", "BV06 1 0 3 1800\ntrk\nsp125||||\n7\nAnn\nmore\nlines\n\n", 1, 6, 1, 1800},
        {"version 7", "BV07 1 0 3 1800\ntrk\nsp125||||\n7\nAnn\n\n", 0},
        {"version 3", "BV03 1 0 3\ntrk\nsp125\n7\n", 0},
        {"two numbers", "BV06 1\ntrk\n", 0},
        {"not a demo", "PNG\x89 whatever\n", 0},
        {"empty", "", 0},
        {"161 riders", "BV06 161 0 3 1800\ntrk\n", 0},
        {"negative riders", "BV06 -1 0 3 1800\ntrk\n", 0},
        {"a rider count past any int", "BV06 99999999999999999999 0 3 1800\ntrk\n", 0},
        {"no track line end", "BV06 0 0 3 1800\ntrk", 0},
        {"cut in a rider block", "BV06 2 0 3 1800\ntrk\nsp125||||\n7\nAnn\n\nsp125||||\n", 0},
        {"no empty line after a version-6 rider", "BV06 1 0 3 1800\ntrk\nsp125||||\n7\nAnn\n", 0},
        {"a line too long", "BV06 1 0 3 1800\n" + std::string(2000, 't') + "\nsp125||||\n7\nAnn\n\n", 0},
    };
    for (const header_row& r : rows) {
        file_handle f = open_bytes_stream(r.text);
        ASSERT_TRUE(f);
        // Being static, one header serves all rows, so the reader has to overwrite whatever the
        // row before left in it.
        static demo_header h;
        // Starts as null, so that a refused header must have set its own reason.
        const char* problem = nullptr;
        EXPECT_EQ(read_demo_header(f.get(), h, problem), r.ok) << r.what;
        if (!r.ok) {
            EXPECT_NE(problem, nullptr) << r.what;
            continue;
        }
        EXPECT_EQ(h.version, r.version) << r.what;
        EXPECT_EQ(h.rider_count, r.riders) << r.what;
        EXPECT_EQ(h.start_tick, r.start_tick) << r.what;
        EXPECT_STREQ(h.track, "trk") << r.what;
        // The length is the offset at which the first chunk is looked for, so it has to count
        // every header byte, the last line end included.
        EXPECT_EQ(h.length, int(r.text.size())) << r.what << ": the chunks start after the header";
        add_fuzz_seed("demo", r.text);
    }
}

TEST(DemoHeader, NamesAreTakenOnlyFromTheBikeTableAndTheListedSkins) {
    // The fields between the bars are bike, riding gear, bike graphics, wheel graphics and helmet.
    // A skin is kept when it starts with "@" and is in the list, so the second rider's
    // "rider_body-alt1.png" without the sign is dropped just like the paths.
    const std::string text =
        "BV06 2 0 5 1700\ntrk\n"
        "vr250f(2017)|@rider_body-alt1.png|@skins/wheels-alt2.png|@rider_body-alt1_norm.png|@missing.png\n"
        "12345\nAnn\n\n"
        "../../etc/passwd|/etc/shadow|@../rider_body-alt1.png|rider_body-alt1.png|@skins/wheels-alt2.png|x\n"
        "\n\n\n";
    file_handle f = open_bytes_stream(text);
    static demo_header h;
    const char* problem = nullptr;
    ASSERT_EQ(read_demo_header(f.get(), h, problem), 1) << problem;
    const demo_rider_entry &a = h.riders[0], &b = h.riders[1];
    EXPECT_STREQ(a.bike, "vr250f(2017)");
    EXPECT_STREQ(a.riding_gear, "@rider_body-alt1.png");
    EXPECT_STREQ(a.bike_graphics, "@skins/wheels-alt2.png");
    EXPECT_EQ(a.wheel_graphics, nullptr) << "a material map is no skin";
    EXPECT_EQ(a.helmet, nullptr) << "a skin that is not there";
    // The number keeps its first three characters, so "12345" becomes "123".
    EXPECT_STREQ(a.number, "123");
    EXPECT_STREQ(a.name, "Ann");
    for (const char* field : {b.bike, b.riding_gear, b.bike_graphics, b.wheel_graphics})
        EXPECT_EQ(field, nullptr) << "paths and names outside the lists are dropped";
    EXPECT_STREQ(b.helmet, "@skins/wheels-alt2.png") << "the sixth field is cut off";
    // An empty number line gives an empty string, while an empty name line gives a null name, so a
    // caller must be ready for null there.
    EXPECT_STREQ(b.number, "");
    EXPECT_EQ(b.name, nullptr);
    add_fuzz_seed("demo", text);
}

TEST(DemoChunks, EachLengthIsKeyedWithTheOneBeforeIt) {
    const std::string bytes = chain({{1, 32, std::string(528, 'a')}, {2, 40, "hi"}, {9, 41, ""}});
    // Three heads of 9 bytes and payloads of 528, 2 and 0 bytes. The second head therefore starts
    // at 537 and the third at 548.
    ASSERT_EQ(bytes.size(), 9u + 528 + 9 + 2 + 9);
    EXPECT_EQ(bytes.substr(0, 4), le32(528)) << "the first length is plain";
    EXPECT_EQ(bytes.substr(4, 4), le32(32));
    EXPECT_EQ(bytes[8], 1);
    // The stored value is 2 XOR 528, which is 530; the reader needs the previous length to get the
    // 2 back.
    EXPECT_EQ(bytes.substr(537, 4), le32(2 ^ 528));
    EXPECT_EQ(bytes.substr(548, 4), le32(0 ^ 2));
    unsigned char head[demo_chunk_head_bytes];
    std::memcpy(head, bytes.data() + 537, sizeof head);
    // Passing the first chunk's 528 undoes the key. With another value the length would come out
    // wrong, and every later chunk with it.
    const demo_chunk_head h = decode_demo_chunk_head(head, 528);
    EXPECT_EQ(h.length, 2u);
    EXPECT_EQ(h.tick, 40);
    EXPECT_EQ(h.type, 2);
}

// ---- Recording ----

std::string home_file(const std::string& name) { return folders.home + name; }

// Sets up a race to record: one human and two automatic riders that go into the demo, and a fourth
// replayed from history that does not.
struct recording_race : ::testing::Test {
    race_harness race{5, 2.0f, flat_height(0)};
    // track_dir points into this string, so it is a member and lives as long as the fixture;
    // TearDown clears the pointer.
    std::string dir = "trk";
    void SetUp() override {
        track_dir = dir.data();
        const int modes[3] = {mode_local_human, mode_auto_pilot, mode_auto_pilot};
        for (int s = 0; s < 3; ++s) {
            rider_slots[s] = &race.add_bike("sp125", 10.0f + 10 * s, 20);
            rider_slot_modes[s] = modes[s];
        }
        rider_slots[3] = &race.add_bike("sp125", 50, 20);  // replayed: never recorded
        rider_slot_modes[3] = mode_history;
        rider_identities[0].name = "Ann";
        clear_rider_histories();
        current_tick = 0;
        race_start_tick = 1700;
        race_duration_ticks = 0;
        race_extra_laps = 5;
        std::filesystem::create_directories(home_file("demos"));
    }
    void TearDown() override {
        // Closes a recording that a failed ASSERT may have left open, while the slots and the
        // demos folder still exist.
        finish_demo_recording();
        for (int s = 0; s < 4; ++s) {
            rider_slots[s] = nullptr;
            rider_slot_modes[s] = mode_history;
        }
        rider_identities[0].name = nullptr;
        track_dir = nullptr;
        demo_backups = 0;
        std::filesystem::remove_all(home_file("demos"));
        clear_rider_histories();
    }
    // Moves the clock one tick at a time and offers each tick to the recorder, as a race does.
    // Jumping ahead would pass over the ticks at which states are kept and chunks are written.
    void run_to(int tick) {
        while (current_tick < tick) {
            current_tick += 1;
            write_demo_chunk(0);
        }
    }
};

TEST_F(recording_race, TheHeaderAndAChunkEverySixteenTicksWithTheStatesOfEveryFourth) {
    start_demo_recording();
    ASSERT_TRUE(is_recording_demo());
    // The argument 1 writes a chunk at once, at tick 0, with one state for each of the three
    // riders: 132 bytes.
    write_demo_chunk(1);
    run_to(32);
    finish_demo_recording();
    EXPECT_FALSE(std::filesystem::exists(home_file("demos/default.bvdemo.part")));
    const std::string bytes = read_whole_file(home_file("demos/default.bvdemo"));
    const std::string head = "BV06 3 0 5 1700\ntrk\n";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    file_handle f = open_bytes_stream(bytes);
    static demo_header h;
    const char* problem = nullptr;
    ASSERT_EQ(read_demo_header(f.get(), h, problem), 1) << problem;
    EXPECT_EQ(h.rider_count, 3) << "the replayed rider is not recorded";
    EXPECT_STREQ(h.riders[0].name, "Ann");
    EXPECT_STREQ(h.riders[0].bike, "sp125");
    // Chunks at 0 (the reset's), 16 and 32: ticks 20, 24, 28, 32 of three
    // riders are 12 records, 528 bytes.
    std::size_t at = std::size_t(h.length);
    unsigned int previous = 0;
    const int wanted_ticks[3] = {0, 16, 32};
    const unsigned int wanted_length[3] = {3 * 44, 12 * 44, 12 * 44};
    for (int c = 0; c < 3; ++c) {
        ASSERT_LE(at + 9, bytes.size());
        unsigned char raw[demo_chunk_head_bytes];
        std::memcpy(raw, bytes.data() + at, sizeof raw);
        const demo_chunk_head ch = decode_demo_chunk_head(raw, previous);
        EXPECT_EQ(ch.tick, wanted_ticks[c]);
        EXPECT_EQ(ch.type, 1);
        ASSERT_EQ(ch.length, wanted_length[c]) << c;
        if (c == 2) {
            for (int k = 0; k < 12; ++k) {
                const std::size_t r = at + 9 + std::size_t(44 * k);
                // Records are grouped by rider, four to each: record 5 is ordinal 5 / 4 = 1 at
                // tick 20 + 4 * 1 = 24.
                EXPECT_EQ(int(bytes[r]), k / 4) << "ordinals in slot order";
                EXPECT_EQ(bytes.substr(r + 1, 4), le32(unsigned(20 + 4 * (k % 4)))) << "oldest first";
            }
        }
        previous = ch.length;
        at += 9 + ch.length;
    }
    // The last chunk ends exactly at the end of the file, so nothing was added when the recording
    // finished.
    EXPECT_EQ(at, bytes.size());
    add_fuzz_seed("demo", bytes);
}

TEST_F(recording_race, BackupsShiftUpAndWithoutThemTheLastDemoIsReplacedOnlyWhenTheNewOneIsWhole) {
    // Each file holds its own name, so its content tells after the shift where it came from.
    for (const char* name : {"default", "default00", "default01"})
        write_whole_file(home_file(std::string("demos/") + name + ".bvdemo"), name);
    demo_backups = 3;
    start_demo_recording();
    finish_demo_recording();
    // With three backups allowed, 01 moves to 02, 00 to 01 and the last demo to 00. The highest
    // has to move first, or a file would be overwritten before it was moved.
    EXPECT_EQ(read_whole_file(home_file("demos/default02.bvdemo")), "default01");
    EXPECT_EQ(read_whole_file(home_file("demos/default01.bvdemo")), "default00");
    EXPECT_EQ(read_whole_file(home_file("demos/default00.bvdemo")), "default");
    EXPECT_EQ(read_whole_file(home_file("demos/default.bvdemo")).substr(0, 4), "BV06");

    // Without backups the old demo is simply replaced, but not before the new one is finished.
    demo_backups = 0;
    write_whole_file(home_file("demos/default.bvdemo"), "the last race");
    start_demo_recording();
    write_demo_chunk(1);
    EXPECT_EQ(read_whole_file(home_file("demos/default.bvdemo")), "the last race") << "until the new one is done";
    finish_demo_recording();
    EXPECT_NE(read_whole_file(home_file("demos/default.bvdemo")), "the last race");
}

TEST_F(recording_race, NBackupsAreExactlyDefault00ToDefaultNMinusOne) {
    auto backup = [&](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "demos/default%02d.bvdemo", i);
        return home_file(name);
    };
    for (int n : {1, 2, 4}) {
        write_whole_file(home_file("demos/default.bvdemo"), "last");
        // Two more files than the count allows, to see that the shift stops in time. With n = 2,
        // 00 becomes "last", 01 becomes "old 0", "old 1" is gone, and 02 and 03 stay as they were.
        for (int i = 0; i <= n + 1; ++i) write_whole_file(backup(i), "old " + std::to_string(i));
        demo_backups = n;
        start_demo_recording();
        finish_demo_recording();
        EXPECT_EQ(read_whole_file(backup(0)), "last") << n;
        for (int i = 1; i < n; ++i) EXPECT_EQ(read_whole_file(backup(i)), "old " + std::to_string(i - 1)) << n;
        for (int i = n; i <= n + 1; ++i)
            EXPECT_EQ(read_whole_file(backup(i)), "old " + std::to_string(i)) << n << ": beyond the count, untouched";
    }
    demo_backups = 0;
}

TEST_F(recording_race, AFullDiskLeavesTheLastDemoAndSaysSo) {
    write_whole_file(home_file("demos/default.bvdemo"), "the last race");
    // A file size limit stands in for the full disk: writes past it fail.
    const child_result r = run_in_child([&] {
        // By default this signal ends the process; when it is ignored, a write past the limit
        // fails with an error that the recorder can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        // The hard limit is lowered too and an ordinary process can't raise it again, so this has
        // to happen in a child.
        setrlimit(RLIMIT_FSIZE, &limit);
        const int mark = message_ring_next;
        start_demo_recording();
        write_demo_chunk(1);
        // Forty chunks of 537 bytes with their heads are more than 21000 bytes, far past the limit
        // of 4096.
        run_to(640);
        finish_demo_recording();
        const std::vector<std::string> m = messages_since(mark);
        std::fprintf(stderr, "%s", m.empty() ? "" : m.back().c_str());
    });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "Demo \"demos/default.bvdemo\" not saved: it could not be written whole");
    // The recording went to the ".part" file, so its failure never touched the finished demo.
    EXPECT_EQ(read_whole_file(home_file("demos/default.bvdemo")), "the last race");
    EXPECT_FALSE(std::filesystem::exists(home_file("demos/default.bvdemo.part")));
}

TEST_F(recording_race, ASavedNameTakesTheFinishedDemo) {
    start_demo_recording();
    // Sets the name directly, with its ending. finish_demo_recording() files the demo under it and
    // then clears it, so that the next recording does not take it over.
    std::strcpy(demo_save_name, "mine.bvdemo");
    finish_demo_recording();
    EXPECT_FALSE(std::filesystem::exists(home_file("demos/default.bvdemo")));
    EXPECT_EQ(read_whole_file(home_file("demos/mine.bvdemo")).substr(0, 4), "BV06");
    EXPECT_STREQ(demo_save_name, "");
}

// ---- Playback ----

struct playback : ::testing::Test {
    // The one installed track. A demo opens only if its header names a track in this list, so the
    // headers below say "trk".
    char name[4] = "trk";
    char* list[1] = {name};
    std::string path;
    void SetUp() override {
        track_dir_list = list;
        track_list_count = 1;
        clear_rider_histories();
        current_tick = 0;
        time_trial_mode = 0;
        erode_rate = 0;
    }
    void TearDown() override {
        // Closed first, while the path and the track list it was opened with are still set.
        close_demo_playback();
        playback_demo_path = nullptr;
        track_dir_list = nullptr;
        track_list_count = 0;
        recorded_rider_count = 0;
        clear_rider_histories();
        current_tick = 0;
        erode_rate = 0;
    }
    // Opens the bytes as the demo, the recorded riders seated in slots 0, 1...
    int open(const std::string& bytes) {
        // The global playback_demo_path points into this member, so the string must outlive the
        // open demo.
        path = make_scratch_dir("demo-play") + "/x.bvdemo";
        write_whole_file(path, bytes);
        playback_demo_path = path.c_str();
        const int opened = open_demo_playback();
        // Recorded rider r sits in slot r. The map can be filled only after opening, which is what
        // sets the rider count.
        for (int r = 0; r < recorded_rider_count; ++r) demo_slot_map[r] = r;
        return opened;
    }
    // Lists the ticks a slot's history holds, oldest first. The history is a ring whose head is
    // the newest entry, so the walk starts one place after the head and ends on it; a tick of -1
    // marks an empty place.
    std::vector<int> ticks_of(int slot) {
        std::vector<int> t;
        const rider_history& h = rider_histories[slot];
        for (int k = history_length - 1; k >= 0; --k) {
            // Adding the length keeps the index from going negative: k is at most history_length -
            // 1.
            const int i = (h.head - k + history_length) % history_length;
            if (h.ticks[i] != -1) t.push_back(h.ticks[i]);
        }
        return t;
    }
};

// Chunks to follow the two_riders header and what is left of them once all are read: rider 0's
// ticks, the messages and the erode rate.
struct playback_row {
    const char* what;
    std::string chunks;
    std::vector<int> rider0_ticks;  // stored, one tick before their stamps
    std::vector<std::string> messages;
    int erode = 0;
};

TEST_F(playback, GoodTruncatedReorderedAndHostileChunks) {
    // A record stamped 4 is stored at 3, but one stamped 0 stays at 0, so these chunks give 0, 3,
    // 7, 11, 15.
    const std::string good = chain({states(0, {0}), states(16, {4, 8, 12, 16})});
    // Built separately so that it can be cut. Its key starts from 352, the length of the last
    // chunk in good; otherwise the two would not join.
    const std::string later = chain({states(32, {20, 24, 28, 32})}, 2 * 4 * 44);
    const std::string bad_end = "stops here: a chunk runs past the end of the file";
    // 45 bytes are one record and one byte over. The whole chunk is skipped, yet its length still
    // serves as the key for the next one.
    chunk long_record{1, 16, record(0, 16) + "x"};
    // The header has riders 0 and 1, so ordinals 2 and 200 match nobody. The record at 12 belongs
    // to rider 1, which leaves rider 0 with the one stamped 4.
    chunk foreign{1, 16, record(0, 4) + record(2, 8) + record(200, 12) + record(1, 12)};
    // Neither a negative tick nor one of two thousand million can belong to a race, so only the
    // record at 12 is stored, as 11.
    chunk odd_ticks{1, 16, record(0, -5) + record(0, 2000000000) + record(0, 12)};
    // In the row where the chain breaks, the second chunk has a plain length of 88 but the reader
    // undoes a key of 352. It gets 88 XOR 352 = 312, more than the file has left. A file cut
    // inside a head just ends without a message; one cut inside a payload is reported. Type 2
    // shows its text, type 3 here sets the erode rate, and types 5 and 7 leave no trace.
    const playback_row rows[] = {
        {"good", good + later, {0, 3, 7, 11, 15, 19, 23, 27, 31}, {}},
        {"cut inside a head", good + later.substr(0, 5), {0, 3, 7, 11, 15}, {}},
        {"cut inside a payload", good + later.substr(0, 100), {0, 3, 7, 11, 15}, {bad_end}},
        {"reordered: the chain breaks", chain({states(16, {4, 8, 12, 16})}) + chain({states(0, {0})}, 0),
         {3, 7, 11, 15}, {bad_end}},
        {"reordered chunks of one length: older states are dropped",
         chain({states(0, {0, 4}), states(32, {28, 32}), states(16, {12, 16})}), {0, 3, 27, 31}, {}},
        {"a state chunk of a length not of whole records is skipped",
         chain({states(0, {0}), long_record, states(32, {32})}), {0, 31}, {}},
        {"records of riders the demo does not have are dropped", chain({foreign}), {3}, {}},
        {"record ticks of no race are dropped", chain({odd_ticks}), {11}, {}},
        {"a chunk of no tick stops the demo", chain({states(0, {0}), states(-8, {4})}), {0},
         {"stops here: a chunk has no tick of a race"}},
        {"other types are skipped and read", chain({states(0, {0}), {7, 4, "ignored"}, {2, 5, "Hello"},
                                                    {3, 6, "erode 12"}, {5, 7, "tiny"}, states(16, {16})}),
         {0, 15}, {"Hello"}, 12},
        {"a message of more than 1023 bytes is cut", chain({{2, 4, std::string(3000, 'm')}, states(16, {16})}),
         {15}, {std::string(1023, 'm')}},
    };
    for (const playback_row& r : rows) {
        SCOPED_TRACE(r.what);
        // All rows share one fixture, so the histories, clock and rate are reset before each file
        // is opened.
        clear_rider_histories();
        current_tick = 0;
        erode_rate = 0;
        const std::string bytes = two_riders + r.chunks;
        add_fuzz_seed("demo", bytes);
        ASSERT_EQ(open(bytes), 1);
        const int mark = message_ring_next;
        // The clock goes to 192 in steps of 8, well past the last stamp of 32, so each file is
        // read to its end or to the point where it stops.
        for (int t = 0; t < 200; t += 8) {
            current_tick = t;
            read_demo_chunks();
        }
        EXPECT_EQ(ticks_of(0), r.rider0_ticks);
        std::vector<std::string> wanted;
        // The tables leave out the demo's path, which is known only after open(). Messages
        // starting with "stops" get it added here.
        for (const std::string& m : r.messages)
            wanted.push_back(ring_line(m.rfind("stops", 0) == 0 ? "Demo \"" + path + "\" " + m : m));
        EXPECT_EQ(messages_since(mark), wanted);
        EXPECT_EQ(erode_rate, r.erode);
    }
}

TEST_F(playback, TheHistoriesReachNoFurtherThanAboutSixtyFourTicksAhead) {
    std::vector<chunk> chunks;
    // One state per chunk, so the newest stored tick tells which chunk was read last.
    for (int t = 0; t <= 640; t += 16) chunks.push_back(states(t, {t}));
    ASSERT_EQ(open(two_riders + chain(chunks)), 1);
    current_tick = 0;
    read_demo_chunks();
    // The chunk at 64 is not yet past the limit, so one more is read: the one at 80, stored as 79.
    EXPECT_EQ(ticks_of(1).back(), 80 - 1) << "the chunk that took the read-ahead past 64";
    current_tick = 300;
    read_demo_chunks();
    // From 300 the limit lies at 364, and the first multiple of 16 beyond it is 368.
    EXPECT_EQ(ticks_of(1).back(), 368 - 1);
}

TEST_F(playback, AMissingOrBadDemoIsNamedAndOpensNothing) {
    const int mark = message_ring_next;
    // The header itself is sound, but its track is not in the list, so opening fails and leaves no
    // riders or track name behind.
    EXPECT_EQ(open("BV06 1 0 3 1800\nelsewhere\nsp125||||\n7\nAnn\n\n"), 0);
    EXPECT_EQ(recorded_rider_count, 0);
    EXPECT_EQ(playback_track_name(), nullptr);
    playback_demo_path = "/nonexistent/x.bvdemo";
    EXPECT_EQ(open_demo_playback(), 0);
    // Only the global was pointed elsewhere, so path still names the first file for its message.
    EXPECT_EQ(messages_since(mark),
              (std::vector<std::string>{ring_line("Can't play demo \"" + path + "\": its track is not installed"),
                                        "Can't open demo \"/nonexistent/x.bvdemo\""}));
}

TEST_F(playback, OldVersionsFeedOneRecordPerRiderPerTick) {
    race_harness race{5, 2.0f, flat_height(0)};
    for (int s = 0; s < 2; ++s) {
        rider_slots[s] = &race.add_bike("sp125", 10.0f + 10 * s, 20);
        rider_slot_modes[s] = mode_history;
    }
    std::string records;
    // Old files have no chunks and no ticks of their own: the place in the file says which rider
    // and tick a state belongs to. Here that is two states per tick for ticks 0 to 11.
    for (int t = 0; t < 12; ++t) records += state_bytes(0, t) + state_bytes(1, t);
    ASSERT_EQ(open("BV05 2 0 3 1800\ntrk\nsp125||||\n7\nsp125||||\n8\n" + records), 1);
    EXPECT_EQ(playback_demo_version(), 5);
    EXPECT_EQ(history_state_version, 5);
    current_tick = 0;
    read_demo_chunks();
    // Reading stays eight ticks ahead of the clock, and each state is stored under its own tick,
    // not one earlier as with chunks.
    EXPECT_EQ(ticks_of(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The byte is the ordinal that state_bytes() planted, so a 1 shows that slot 1 got the second
    // state of each tick.
    EXPECT_EQ(rider_histories[1].states[rider_histories[1].head].bytes[3], 1) << "records in slot order";
    current_tick = 20;
    read_demo_chunks();
    EXPECT_EQ(ticks_of(0).back(), 11) << "the file's last tick";
    // These bikes came from the local race, so the slots must be emptied before it goes out of
    // scope.
    for (int s = 0; s < 2; ++s) rider_slots[s] = nullptr;
}

// A recorded rider riding along x one foot in 64 ticks, from tick 0 to 4000.
struct seeking : playback {
    race_harness race{5, 2.0f, flat_height(0)};
    int roost = 0;
    double base = 0;
    void SetUp() override {
        playback::SetUp();
        // Kept for TearDown. With the frequency at 0 during the test, the check after seeking
        // shows that seek_demo() left the value as it found it.
        roost = roost_frequency;
        roost_frequency = 0;
        rider_slots[0] = &race.add_bike("sp125", 10, 20);
        disable_bike(*rider_slots[0]);
        rider_slot_modes[0] = mode_history;
        const double size = current_terrain->size;
        // Where the rider starts, in the world's units; the records hold the same place as the
        // fraction 0.1 of the terrain's size.
        base = 0.1 * size;
        std::vector<chunk> chunks{{demo_chunk_states, 0, record(0, 0, 0.1)}};
        for (int t = 16; t <= 4000; t += 16) {
            chunk c{demo_chunk_states, t, ""};
            // Adds u / 64 feet, divided by the size to make it a fraction again. The chunk stamped
            // 16 holds ticks 4, 8, 12 and 16.
            for (int u = t - 12; u <= t; u += 4) c.payload += record(0, u, 0.1 + u / 64.0 / size);
            chunks.push_back(c);
        }
        ASSERT_EQ(open("BV06 1 0 3 1800\ntrk\nsp125||||\n7\nAnn\n\n" + chain(chunks)), 1);
        read_demo_chunks();
    }
    void TearDown() override {
        rider_slots[0] = nullptr;
        roost_frequency = roost;
        playback::TearDown();
    }
    // After a race tick the rider stands where the race had it at the clock.
    void expect_rider_at_the_clock() {
        // One tick moves the rider 1/64, about 0.0156, so a tolerance of 0.01 still catches a
        // place that is a single tick off.
        EXPECT_NEAR(dBodyGetPosition(rider_slots[0]->bodies[frame_body])[0], base + current_tick / 64.0, 0.01)
            << "at tick " << current_tick;
    }
};

TEST_F(seeking, ForwardByRacingAndBackByTheChain) {
    // Seeking takes seconds relative to the clock; 3000 time steps from tick 0 lead to tick 3000.
    seek_demo(3000 * time_step);
    EXPECT_EQ(current_tick, 3000);
    EXPECT_EQ(roost_frequency, 0) << "restored";
    expect_rider_at_the_clock();

    seek_demo(-5.0);
    // Five seconds are 640 ticks, and 3000 - 640 is 2360.
    EXPECT_EQ(current_tick, 2359 + 1) << "back to 2359, and one race tick run there";
    expect_rider_at_the_clock();
    const std::vector<int> t = ticks_of(0);
    ASSERT_FALSE(t.empty());
    // 2295 is 64 ticks before 2359. The chunk wanted is the one stamped 2288, whose first record,
    // 2276, is stored as 2275.
    EXPECT_LE(t.front(), 2295) << "reread from the last chunk stamped at or before 2295";
    EXPECT_GT(t.front(), 2295 - 32);

    seek_demo(10.0);
    EXPECT_EQ(current_tick, 2360 + 1280) << "ten seconds are 1280 race ticks";
    expect_rider_at_the_clock();

    // A hundred seconds are 12800 ticks, more than the 3640 there are, so the seek stops at the
    // start instead of going negative.
    seek_demo(-100.0);
    EXPECT_EQ(current_tick, 1) << "past the start: tick 0 and the first chunk";
    EXPECT_EQ(ticks_of(0).front(), 0);
    EXPECT_NEAR(dBodyGetPosition(rider_slots[0]->bodies[frame_body])[0], base, 0.01);
}

TEST_F(seeking, NotWhileAnyoneRidesLive) {
    bike& live = race.add_bike("sp125", 40, 20);
    rider_slots[1] = &live;
    rider_slot_modes[1] = mode_local_human;
    // A live rider can't be moved along the recording, so the request is ignored and the clock
    // stays at 0.
    seek_demo(1.0);
    EXPECT_EQ(current_tick, 0);
    // TearDown of this fixture clears slot 0 only, so slot 1 has to be given back here.
    rider_slots[1] = nullptr;
    rider_slot_modes[1] = mode_history;
}

}  // namespace
