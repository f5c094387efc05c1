// The editor's Save is whole: a child killed at each step of a save over a
// small track leaves, once the next start has run, either every old file or
// every new one; the start completes recorded saves and removes the
// leftovers of the rest.
#include "core/data_files.h"
#include "core/whole_saves.h"
#include "editor/editor_files.h"
#include "editor/gradients.h"
#include "editor_session.h"
#include "support/support.h"
#include "track/terrain.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("whole-save");
    return f;
}

using file_set = std::map<std::string, std::string>;

// Every entry of a folder and below, files with their bytes.
file_set files_in(const std::string& folder) {
    file_set files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        files[name] = entry.is_regular_file() ? read_whole_file(entry.path().string()) : "<folder>";
    }
    return files;
}

void put_back(const std::string& folder, const file_set& files) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) write_whole_file(folder + "/" + name, bytes);
}

int steps_left = 0;
void kill_at_the_last_step() {
    if (steps_left-- == 0) raise(SIGKILL);
}

TEST(WholeSave, AKillAtAnyStepLeavesTheOldTrackOrTheNew) {
    editor_session e(1, [](int column, int row) { return float(column + row); });
    std::string dir = "killed-save";
    track_dir = dir.data();
    const std::string folder = folders().home + dir;
    std::filesystem::create_directories(folder);
    unsigned char tiles[4] = {0, 1, 2, 0};  // 2^n x 2^n for order 1
    e.ground().tile_map = tiles;
    editor_gradients.append(gradient{1, 2, 30, 4, {}, {}});
    ASSERT_EQ(save_track_files(), 1);
    const file_set old_files = files_in(folder);

    // The new track has another height range: its "terrain.hf" beside the
    // old "terrain.png" would stretch every height.
    terrain& ground = e.ground();
    ground.heights[0] = -40;
    ground.heights[7] = 90;
    ground.tile_map[0] = 3;
    editor_gradients[0].x1 = 60;
    ASSERT_EQ(save_track_files(), 1);
    const file_set new_files = files_in(folder);
    ASSERT_NE(old_files.at("terrain.hf"), new_files.at("terrain.hf"));
    ASSERT_NE(old_files.at("terrain.png"), new_files.at("terrain.png"));

    int old_count = 0, new_count = 0;
    for (int step = 0;; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        ASSERT_LT(step, 100);
        put_back(folder, old_files);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            steps_left = step;
            set_save_step_hook(kill_at_the_last_step);
            _exit(save_track_files() == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        complete_home_saves();  // the next start
        const file_set found = files_in(folder);
        if (found == old_files) {
            old_count += 1;
        } else if (found == new_files) {
            new_count += 1;
        } else {
            std::string names;
            for (const auto& [name, bytes] : found)
                names += name + (old_files.count(name) && old_files.at(name) == bytes ? " (old)\n" : " (new or other)\n");
            FAIL() << "a mix of the two saves:\n" << names;
        }
        if (!killed) break;
    }
    // Every file written, then the record, the renames and its removal.
    EXPECT_GE(old_count, 9);
    EXPECT_GE(new_count, 9);
    track_dir = nullptr;
    ground.tile_map = nullptr;
    std::filesystem::remove_all(folder);
}

// What a kill leaves, as the next start finds it: a recorded save is put
// in place whatever of it was already renamed; without a record the
// written files are leftovers. Only the game's own files go.
TEST(WholeSave, TheStartCompletesRecordedSavesAndRemovesLeftovers) {
    const std::string home = folders().home;
    const file_set before = {
        {"recorded/save.commit", "a\nb\n../escape\n"},
        {"recorded/a", "old a"},
        {"recorded/a.saving", "new a"},
        {"recorded/b", "new b"},  // renamed before the kill
        {"recorded/c", "old c"},
        {"recorded/c.saving", "not in the record"},
        {"unrecorded/a", "old a"},
        {"unrecorded/a.saving", "half written"},
        {"unrecorded/save.commit.part", "a\n"},
        {"escape.saving", "outside the record's folder"},
        {"config.saving", "settings"},
        {"config", "old settings"},
        {"default.bvdemo.part", "demo"},
        {"deep/er/lines_novice.part", "two folders down"},
        {"notes.txt", "the player's"},
        {"kept.partial", "not a leftover"},
    };
    file_set after = before;
    after.erase("recorded/save.commit");
    after["recorded/a"] = "new a";
    for (const char* gone : {"recorded/a.saving", "recorded/c.saving", "unrecorded/a.saving", "unrecorded/save.commit.part",
                             "escape.saving", "config.saving", "default.bvdemo.part", "deep/er/lines_novice.part"})
        after.erase(gone);
    const std::string root = home + "start";
    put_back(root, {});
    for (const auto& [name, bytes] : before) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
        write_whole_file(root + "/" + name, bytes);
    }
    std::filesystem::create_directories(root + "/folder.saving");
    std::filesystem::create_symlink(root + "/notes.txt", root + "/link.part");
    after["folder.saving"] = "<folder>";
    after["link.part"] = "the player's";  // a link is not one of the game's files
    for (const char* folder : {"deep", "deep/er", "recorded", "unrecorded"})
        after[folder] = "<folder>";
    // Everything lies in a folder of the home folder, as a track does.
    complete_home_saves();
    EXPECT_EQ(files_in(root), after);
    std::filesystem::remove_all(root);
}

}  // namespace
