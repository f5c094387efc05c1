// Loading and freeing a whole track directory: the track hash over exactly
// its files, gzip copies, a missing terrain, the display name, the editor's
// calls, and no memory left behind after a load, a free and a second load.
#include "core/data_files.h"
#include "core/search_folders.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/ripemd160.h"
#include "core/textures.h"
#include "game/globals.h"
#include "sim/collision_shapes.h"
#include "support/small_track.h"
#include "support/support.h"
#include "tools/wqa_writer.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Bound during static initialisation, before a test runs, and shared by the whole suite. Shapes
// written here outlive a single track, so one test can see what an earlier one left.
const scratch_search_folders& folders = track_test_folders("track-directory");

// The two nulls leave out the model and the texture, so the start gate brings only a shape,
// gate.shp, into the hash.
const std::string gates_text = "startinggate:\n[10 0 10] 0 null null @gate.shp\n"
                               "checkpoints:\n5 [20 0 20] [0 0 1]\nfirstlap: 0\nnormallap: 0\n";
// Two statues share bale.shp and the third has no shape, which lets the hash test tell "once per
// shape" from "once per statue".
const std::string statues_text = "[30 0 30] 0 null null @bale.shp\n[40 0 40] 0 null null @bale.shp\n"
                                 "[50 0 50] 0 null null null\n";

// A track with gates, statues, flaggers-free billboards, cameras and the
// shapes the statues use.
small_track_folder full_track() {
    // The entries in files are only held in memory until the folder is written or loaded, so a
    // test can still change or drop them after this returns.
    small_track_folder folder(folders.data, 3, 8.0f, 0.0f, 20.0f, [](int column, int row) { return column * 97 + row * 31; });
    folder.files["timing_gates"] = gates_text;
    folder.files["statues"] = statues_text;
    folder.files["billboards"] = "[5 0 5] 1 1 bush.png\n";
    folder.files["cameras"] = "addcamera 10 5 10\n";
    // Unlike those entries, the shapes go to disk at once, in the shared data folder. Each call
    // therefore puts both shapes back to these contents.
    write_whole_file(folders.data + "gate.shp", "1\n0 0 0 2 1 2500 250\n");
    write_whole_file(folders.data + "bale.shp", "1\n0 0 0 1 1 2500 250\n");
    return folder;
}

// Takes the folder over, loads it and returns the digest as text. The string is built before the
// track is destroyed, so the caller holds no loaded track and the next call starts from a freed
// one.
std::string hash_of(small_track_folder&& folder) {
    current_small_track track(std::move(folder));
    EXPECT_EQ(track.loaded, 1);
    return digest_hex(track_hash);
}

std::string digest_of(const std::string& bytes) {
    // Computes the reference digest directly over the given bytes, independent of the track
    // loader. The state must be initialised, fed and finished in this order before the digest is
    // read.
    ripemd160_state state;
    init_ripemd160(state);
    update_ripemd160(state, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    finish_ripemd160(state);
    return digest_hex(state.digest);
}

TEST(TrackDirectory, AMovedFolderIsRemovedByItsNewOwnerOnly) {
    std::string path;
    {
        // The optional lets the test destroy the source folder at a chosen moment, while the
        // folder moved from it is still alive.
        std::optional<small_track_folder> first(full_track());
        first->write();
        path = first->path("terrain.hf");
        small_track_folder moved(std::move(*first));
        // Runs the destructor of the moved-from folder. If the move left it owning the path, the
        // files would vanish here, before the track is loaded.
        first.reset();
        EXPECT_TRUE(std::filesystem::exists(path)) << "the folder left behind removes nothing";
        {
            // Ownership passes on to the track, whose end of scope frees it and removes the files.
            const current_small_track track(std::move(moved));
            EXPECT_EQ(track.loaded, 1);
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << "the last owner removes the files";
    }
    EXPECT_TRUE(std::filesystem::exists(folders.data)) << "the data folder stays";
}

TEST(TrackDirectory, TheHashCoversTheFilesInOrderAndEachShapeOnce) {
    small_track_folder folder = full_track();
    // Must be built before the folder is moved away below. The order is part of the expectation:
    // terrain, texture list, tile map, gates, statues, then the shapes in order of first use.
    // bale.shp appears once although two statues name it.
    const std::string expected = digest_of(*folder.files["terrain.hf"] + *folder.files["texturelist"] +
                                           *folder.files["tilemap"] + gates_text + statues_text +
                                           read_whole_file(folders.data + "gate.shp") +
                                           read_whole_file(folders.data + "bale.shp"));
    current_small_track track(std::move(folder));
    ASSERT_EQ(track.loaded, 1);
    EXPECT_EQ(digest_hex(track_hash), expected);
    // Three statues come from the statues text and one more from the start gate.
    EXPECT_EQ(statues.count, 4);
    EXPECT_EQ(timing_gate_count, 1);
    EXPECT_EQ(trackside_cameras.count, 1);
    // The debris particles take the first places in the array, and the single billboard of the
    // file follows them.
    EXPECT_EQ(billboards.count, debris_particle_count + 1);
    // The tests release the cameras by hand instead of leaving it to the track's destructor.
    trackside_cameras.release();
}

TEST(TrackDirectory, TheHashIsStableAndChangesWithEveryHashedFile) {
    const std::string base = hash_of(full_track());
    // A second load of equal files must not pick up anything from the first, such as a digest that
    // was continued instead of started again.
    EXPECT_EQ(hash_of(full_track()), base);
    // Files outside the hash change nothing.
    for (const char* name : {"billboards", "cameras", "flaggers", "lighting", "map.png"}) {
        small_track_folder folder = full_track();
        // Replaces the whole content, or adds the file if the folder lacks it. hash_of also checks
        // that the track still loads.
        folder.files[name] = "# changed\n";
        EXPECT_EQ(hash_of(std::move(folder)), base) << name;
    }
    for (const char* name : {"terrain.png", "texturelist", "tilemap", "timing_gates", "statues"}) {
        small_track_folder folder = full_track();
        // A file that the folder does not hold starts as empty text, so for it the change is a new
        // file of one newline.
        std::string text = folder.files[name].value_or("");
        // The tile map is changed in place, so its length stays the same and only the value of its
        // fourth byte can alter the hash.
        if (std::string(name) == "tilemap")
            text[3] = 1;
        else
            text += "\n";
        folder.files[name] = text;
        EXPECT_NE(hash_of(std::move(folder)), base) << name;
    }
    {
        small_track_folder folder = full_track();
        // The same grid arguments with heights that depend on the column alone, so the terrain
        // differs only in its content.
        folder.files["terrain.hf"] = inline_height_field(3, 8.0f, 0.0f, 20.0f, [](int column, int) { return column; });
        EXPECT_NE(hash_of(std::move(folder)), base);
    }
    // Only a number inside the shape changes. The statues text still names the same file, so a
    // different hash proves that the shape's bytes are covered.
    write_whole_file(folders.data + "bale.shp", "1\n0 0 0 1.5 1 2500 250\n");
    free_collision_shapes();  // the cache would keep the old shape
    // The folder is spelled out again because full_track() would write the old bale.shp back over
    // the changed one.
    small_track_folder folder(folders.data, 3, 8.0f, 0.0f, 20.0f, [](int column, int row) { return column * 97 + row * 31; });
    folder.files["timing_gates"] = gates_text;
    folder.files["statues"] = statues_text;
    folder.files["billboards"] = "[5 0 5] 1 1 bush.png\n";
    folder.files["cameras"] = "addcamera 10 5 10\n";
    EXPECT_NE(hash_of(std::move(folder)), base);
    trackside_cameras.release();
}

TEST(TrackDirectory, AGzipCopyHashesAsThePlainFile) {
    small_track_folder plain = full_track();
    small_track_folder packed = full_track();
    for (const char* name : {"terrain.hf", "tilemap", "statues"}) {
        // The plain text must be packed before the next line drops it. With the plain entry empty,
        // only the ".gz" copy is there for the loader to find.
        packed.files[std::string(name) + ".gz"] = gzip_bytes(*packed.files[name]);
        packed.files[name] = std::nullopt;
    }
    // Written before the index is released, so that the index built next already sees the packed
    // files.
    packed.write();
    release_file_index();  // the index finds ".gz" files; it is built anew
    EXPECT_EQ(hash_of(std::move(packed)), hash_of(std::move(plain)));
    trackside_cameras.release();
}

TEST(TrackDirectory, AnEmptyOldTileListAddsNothing) {
    // Builds a track that describes its tiles in tileinfo and has no texturelist. Each call gives
    // a fresh folder, since hash_of consumes the one it gets.
    auto with_tileinfo = [] {
        small_track_folder folder = full_track();
        folder.files["texturelist"] = std::nullopt;
        folder.files["tileinfo"] = "texture tile0.png\naddtile\n";
        return folder;
    };
    const std::string base = hash_of(with_tileinfo());
    small_track_folder empty_list = with_tileinfo();
    // Present but empty must hash like absent.
    empty_list.files["texturelist"] = "";
    EXPECT_EQ(hash_of(std::move(empty_list)), base);
    small_track_folder one_byte = with_tileinfo();
    // The counterpart: one byte is enough to change the hash, so texturelist is read even when
    // tileinfo exists, and the equality above is not due to the file being ignored.
    one_byte.files["texturelist"] = "x";
    EXPECT_NE(hash_of(std::move(one_byte)), base);
    trackside_cameras.release();
}

TEST(TrackDirectory, AMissingTerrainFailsWithOneMessage) {
    small_track_folder folder = full_track();
    folder.files["terrain.hf"] = std::nullopt;
    std::string dir = folder.write();
    // track_dir points into the local string, which therefore has to outlive the load.
    track_dir = dir.data();
    // Remembers the place in the message ring, so that messages of earlier tests are not counted.
    const int mark = message_ring_next;
    EXPECT_EQ(load_track(), 0);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Can't open '@" + dir + "/terrain.hf'"});
    // The failed load clears both names itself, so no pointer into the local string stays behind.
    EXPECT_EQ(track_dir, nullptr);
    EXPECT_EQ(track_long_name, nullptr);
    // Loading a good track afterwards leaves nothing of the failed one.
    current_small_track good(full_track());
    EXPECT_EQ(good.loaded, 1);
    trackside_cameras.release();
}

TEST(TrackDirectory, DisplayNameFromTheTrackList) {
    small_track_folder folder = full_track();
    // Copied before the folder is moved into the track, because the list entry below must point at
    // a string that stays alive.
    std::string dir = folder.name;
    // The two arrays run in parallel: an entry's display name has the same index as its directory.
    // The match is put second, so taking the first entry blindly would give "Elsewhere".
    char* dirs[2] = {const_cast<char*>("elsewhere"), dir.data()};
    char* names[2] = {const_cast<char*>("Elsewhere"), const_cast<char*>("Hill Top")};
    track_dir_list = dirs;
    track_long_names = names;
    track_list_count = 2;
    {
        current_small_track track(std::move(folder));
        EXPECT_STREQ(track_long_name, "Hill Top");
    }
    // A count of zero empties the list although both pointers are still set. The name then falls
    // back to the directory.
    track_list_count = 0;
    current_small_track unlisted(full_track());
    EXPECT_STREQ(track_long_name, unlisted.dir.c_str());
    // Both pointers refer to arrays on this test's stack and must not survive it.
    track_dir_list = track_long_names = nullptr;
    trackside_cameras.release();
}

// The editor hooks capture nothing and report through these two variables. The -1 stays if the
// start hook never runs, which fails the final check.
int statues_in_grid_at_init = -1;
std::vector<std::string> editor_calls;

TEST(TrackDirectory, TheEditorIsStartedAfterTheGridAndStoppedFirst) {
    // Sums the entries of all grid cells at the moment the editor starts. An empty sum would mean
    // that the grid is filled only later.
    track_editor.init_editor = [](kevo_window*, terrain* ground) {
        int listed = 0;
        for (const auto& cell : statue_grid) listed += cell.count;
        statues_in_grid_at_init = listed;
        editor_calls.push_back(ground && ground->heights ? "init" : "init without terrain");
    };
    // Looks at the terrain heights to tell whether the editor is stopped while the terrain is
    // still there.
    track_editor.free_editor = [] { editor_calls.push_back(current_terrain->heights ? "free" : "free too late"); };
    { current_small_track off(full_track()); }
    // The hooks are set but the editor is off, so a full load and free must not call them.
    EXPECT_TRUE(editor_calls.empty());
    editor_enabled = 1;
    { current_small_track on(full_track()); }
    // The track is already freed here, so the stop hook has run. Switch and hooks are reset before
    // the checks, and later tests load without an editor.
    editor_enabled = 0;
    track_editor = track_editor_hooks{};
    EXPECT_EQ(editor_calls, (std::vector<std::string>{"init", "free"}));
    // The sum counts grid entries, not distinct statues, so the check is a lower bound: the three
    // statues of the text.
    EXPECT_GE(statues_in_grid_at_init, 3);
    trackside_cameras.release();
}

TEST(TrackDirectory, LoadFreeAndLoadAgainLeaveNothingAllocated) {
    // Tracking is decided by a process's first allocation: a new process.
    setenv("BV_CHECK_ALLOC", "1", 1);
    child_result r = run_in_new_process([] {
        // Left allocated on purpose. If tracking were off the dump would list nothing, and the
        // expected count of one would fail instead of passing unnoticed.
        void* marker = allocate_memory(3);  // the one block that stays
        (void)marker;
        for (int run = 0; run < 2; ++run) {
            current_small_track track(full_track());
            // A distinct exit status keeps a failed load from passing as a run without leaks.
            if (track.loaded != 1) std::exit(3);
        }
        // From here on the caches and buffers that outlive a track are emptied. The dump has to
        // come last, or their blocks would be listed as leaks.
        trackside_cameras.release();
        for (auto& buffer : statue_query_buffers) buffer.release();
        purge_textures(1);
        purge_models(1);
        free_collision_shapes();
        free_file_index();
        free_interned_strings();
        dump_allocations();
    });
    // Comes before the assertion, which leaves the test on failure and would otherwise keep the
    // variable set for later tests.
    unsetenv("BV_CHECK_ALLOC");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream lines(r.err);
    std::vector<std::string> live;
    // Counts only the dump's block lines, those that start with "0x" and hold a colon. Other
    // output on the error stream is skipped.
    for (std::string line; std::getline(lines, line);)
        if (line.find(':') != std::string::npos && line.starts_with("0x")) live.push_back(line);
    EXPECT_EQ(live.size(), 1u) << r.err;
}

}  // namespace
