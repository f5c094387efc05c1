// The search folders from the environment, the game-data test over the
// first MiB of "zzzz.wqa", the log file in the home folder, the
// working-set report and opening the home folder. The folder list is built
// once per process, so those cases run in a child.
#include "core/search_folders.h"

#include "core/data_files.h"
#include "core/memory.h"
#include "core/ripemd160.h"
#include "kevo/kevo.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets up folders and files in scratch space, runs the code under test on them and compares the
// outcome as plain strings. Environment variables are set inside a child, so the settings of one
// case never reach the next, and the child answers as text or through a file that the parent
// reads. The helpers make that comparison exact: the folder list is flattened with its count and
// order, digests become hex, and log lines lose their time stamps. Archive contents come from a
// seeded generator, so each expected digest can be worked out in memory without the file code
// being tested.
std::string folder_list() {
    std::string out = std::to_string(search_folder_count()) + ":";
    for (int i = 0; get_search_folder(i); ++i) out += std::string(get_search_folder(i)) + ";";
    return out + (get_search_folder(-1) ? "bad" : "");
}

// Hashes bytes held in memory, as the reference for what file_digest reads from disk. The order
// matters: the state must be initialised before the update, and its digest is complete only after
// the finish call.
std::string hex_digest(const std::string& bytes) {
    ripemd160_state state;
    init_ripemd160(state);
    update_ripemd160(state, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    finish_ripemd160(state);
    return digest_hex(state.digest);
}

// The 20 bytes hold a 160-bit digest and start out uninitialised, so they are turned into hex only
// when digest_archive_head reports success. "none" cannot be mistaken for a digest, since it is
// not hex.
std::string file_digest(const std::string& path) {
    unsigned char digest[20];
    return digest_archive_head(path.c_str(), digest) ? digest_hex(digest) : "none";
}

std::string bytes_of(size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every run, and
        // a shorter result is a prefix of a longer one. The top byte is used because the low bits
        // of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<char>(seed >> 24);
    }
    return out;
}

// The log's lines without their time stamps.
std::string log_lines(const std::string& path) {
    std::string text = read_whole_file(path), out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The count includes the newline, so line ends survive into the result. A last line
        // without one takes the rest of the text, and the loop then stops.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        size_t stamp = line.find("] ");
        // Only a line that starts with '[' and has "] " somewhere is cut, so "[12] abc" becomes
        // "abc" and an unstamped line passes whole. Reading line[0] is valid because start is
        // below the text's size.
        out += line[0] == '[' && stamp != std::string::npos ? line.substr(stamp + 2) : line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// The home folder of a user without HOME: from the user database.
std::string user_data_folder() {
    const passwd* user = getpwuid(getuid());
    // Normalising folds the double slash that appears when the database entry itself ends in a
    // slash, and it keeps the trailing slash that the expected folder list needs.
    return user ? fs::path(std::string(user->pw_dir) + "/.local/share/Brovarra/").lexically_normal().string() : "";
}

TEST(SearchFolders, JoinTurnsBackslashesAndCollapsesSlashes) {
    struct join_case {
        const char* first;
        const char* second;
        const char* joined;
    };
    // Backslashes count as slashes before runs are collapsed: the first pair joins to
    // "D:/games/data//" and ends in a single slash. Two empty parts stay empty, so no separator is
    // made up for them.
    for (const join_case& c : {join_case{"D:\\games\\data\\", "/", "D:/games/data/"},
                               join_case{"/a//b", "//c\\\\d", "/a/b/c/d"}, join_case{"", "", ""},
                               join_case{"x", "/Brovarra/", "x/Brovarra/"}, join_case{"\\\\", "", "/"}}) {
        char* joined = join_folder_path(c.first, c.second);
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, c.joined);
        // The joined path belongs to the caller and goes back through the program's own allocator.
        free_memory(joined);
    }
    EXPECT_EQ(join_folder_path(nullptr, "a"), nullptr);
    EXPECT_EQ(join_folder_path("a", nullptr), nullptr);
}

TEST(SearchFolders, FromTheEnvironment) {
    struct environment_case {
        const char* what;
        const char* xdg;   // null: unset
        const char* home;
        const char* bv_home;
        std::string folders;
    };
    // An XDG folder counts only when it is absolute. Otherwise the home folder is built from HOME,
    // and from the user database when HOME is unset or empty. The home folder comes before the
    // data folder in every row.
    const std::vector<environment_case> cases = {
        {"both", "/tmp/x//y\\", "/h", "D:\\games\\data\\", "2:/tmp/x/y/Brovarra/;D:/games/data/;"},
        {"home from HOME", nullptr, "/h/", "/data", "2:/h/.local/share/Brovarra/;/data/;"},
        {"relative XDG ignored", "rel", "/h", "/data", "2:/h/.local/share/Brovarra/;/data/;"},
        {"empty XDG ignored", "", "/h", "/data", "2:/h/.local/share/Brovarra/;/data/;"},
        {"home from the user database", nullptr, nullptr, "/data", "2:" + user_data_folder() + ";/data/;"},
        {"empty HOME is none", nullptr, "", "/data", "2:" + user_data_folder() + ";/data/;"},
    };
    for (const environment_case& c : cases) {
        EXPECT_EQ(text_from_child([&] {
                      // setenv needs a real string, so a null value has to become unsetenv. The
                      // empty string is a state of its own, set but empty, and has its own rows.
                      auto set = [](const char* name, const char* value) {
                          if (value)
                              setenv(name, value, 1);
                          else
                              unsetenv(name);
                      };
                      set("XDG_DATA_HOME", c.xdg);
                      set("HOME", c.home);
                      set("BV_HOME", c.bv_home);
                      return folder_list();
                  }),
                  c.folders)
            << c.what;
    }
}

TEST(SearchFolders, DataFolderIsTheProgramsFolderWithoutBvHome) {
    // The child runs the same executable as this test, so the parent can work out the folder.
    // parent_path drops the slash along with the program's name, hence the one added.
    const std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
    // The cast gives both list elements one type, without which the loop's list could not be
    // deduced. Unset and empty must lead to the same folder.
    for (const char* bv_home : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(text_from_child([&] {
                      unsetenv("XDG_DATA_HOME");
                      unsetenv("HOME");
                      if (bv_home)
                          setenv("BV_HOME", bv_home, 1);
                      else
                          unsetenv("BV_HOME");
                      return folder_list();
                  }),
                  "2:" + user_data_folder() + ";" + exe + ";");
    }
}

TEST(SearchFolders, ArchiveDigestCoversTheFirstMebibyte) {
    std::string dir = make_scratch_dir("digest-head");
    const size_t mib = 1048576;
    const std::string longer = bytes_of(mib + 100, 1);
    struct digest_case {
        size_t size;
        std::string expected;
    };
    // The sizes sit around the limit: an empty file has the digest of no bytes rather than a
    // failure, exactly 1048576 bytes are all hashed, and 100 more must leave the digest as it was.
    for (const digest_case& c : {digest_case{0, hex_digest("")}, digest_case{1000, hex_digest(longer.substr(0, 1000))},
                                 digest_case{mib, hex_digest(longer.substr(0, mib))},
                                 digest_case{mib + 100, hex_digest(longer.substr(0, mib))}}) {
        write_whole_file(dir + "/zzzz.wqa", longer.substr(0, c.size));
        EXPECT_EQ(file_digest(dir + "/zzzz.wqa"), c.expected) << c.size;
    }
    // Bytes after the first MiB do not count.
    std::string changed = longer;
    changed[mib + 50] ^= 1;
    write_whole_file(dir + "/zzzz.wqa", changed);
    EXPECT_EQ(file_digest(dir + "/zzzz.wqa"), hex_digest(longer.substr(0, mib)));
    EXPECT_EQ(file_digest(dir + "/missing"), "none");
    // On Linux a folder can be opened for reading but not read, so this must fail and not give the
    // digest of an empty file.
    EXPECT_EQ(file_digest(dir), "none");
}

TEST(SearchFolders, GameDataFoundInAnyFolder) {
    scratch_search_folders f = use_scratch_search_folders("find-data");
    // The home folder is searched first and holds an archive with the wrong digest. The search
    // must go on to the data folder rather than stop at the first archive it meets.
    const std::string data_archive = bytes_of(5000, 2);
    write_whole_file(f.home + "zzzz.wqa", bytes_of(3000, 3));
    write_whole_file(f.data + "zzzz.wqa", data_archive);
    write_whole_file(f.data + "font.png", "font");
    const std::string passes = hex_digest(data_archive);
    EXPECT_EQ(text_from_child([&] {
                  std::string out = std::to_string(find_game_data(passes.c_str()));
                  out += std::to_string(find_game_data(hex_digest("other").c_str()));
                  // The stored digest is a placeholder here: both archives fail, files still open.
                  out += std::to_string(init_log_and_find_game_data());
                  file_stream* font = open_file("@font.png", "rb");
                  out += font ? "open" : "closed";
                  if (font) close_file(font);
                  return out;
              }),
              "100open");
}

TEST(SearchFolders, StartUpCreatesTheHomeFolderAndNamesTheLog) {
    scratch_search_folders f = use_scratch_search_folders("start-up");
    // A home path with printf directives in it: it must reach the log as text.
    const std::string xdg = fs::path(f.home).parent_path().parent_path().string() + "/odd %s%n%x";
    const std::string home = xdg + "/Brovarra/";
    child_result r = run_in_child([&] {
        // This variable would name a log file of its own, and the test is about the default one in
        // the home folder.
        unsetenv("KEVO_LOGFILE");
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        init_log_and_find_game_data();
        kevo_log("after start-up\n");
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(home));
    EXPECT_EQ(log_lines(home + "lastlog.txt"),
              "Logfile \"" + home + "lastlog.txt\" opened\nKEVO 0.31\nafter start-up\n");
}

TEST(SearchFolders, WithoutAHomeFolderNothingIsWritten) {
    if (getuid() != 0) GTEST_SKIP() << "needs to become a user the user database does not know";
    scratch_search_folders f = use_scratch_search_folders("no-home");
    write_whole_file(f.data + "setups/theirs", "data");
    // Writable by anyone: only the game's own rule may keep it clean.
    fs::permissions(f.data, fs::perms::all);
    fs::permissions(f.data + "setups", fs::perms::all);
    child_result r = run_in_child([&] {
        unsetenv("KEVO_LOGFILE");
        unsetenv("XDG_DATA_HOME");
        unsetenv("HOME");
        uid_t unknown = 54321;
        while (getpwuid(unknown)) ++unknown;
        // This has to come before folder_list, because the list is built once from the user of
        // that moment. Status 3 tells a failed change of user from a failed check.
        if (setuid(unknown) != 0) _exit(3);
        std::string out = folder_list() + (get_home_folder() ? "home;" : "no home;");
        init_log_and_find_game_data();
        kevo_log("a line\n");
        // The data folder's permissions would allow this file, so only the lack of a home folder
        // can make the opening fail. Reading from the data folder must still work.
        file_stream* written = open_file("@setups/mine", "wb");
        out += written ? "written;" : "not written;";
        if (written) close_file(written);
        out += read_through_file_layer("@setups/theirs") + ";";
        out += std::to_string(rename_home_file("@setups/theirs", "@setups/moved"));
        std::fputs(out.c_str(), stdout);
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "1:" + f.data + ";no home;not written;data;0");
    EXPECT_FALSE(fs::exists(f.data + "lastlog.txt"));
    EXPECT_FALSE(fs::exists(f.data + "setups/mine"));
    EXPECT_TRUE(fs::exists(f.data + "setups/theirs"));
}

TEST(SearchFolders, WorkingSetRangeIsLoggedNeverSet) {
    struct memory_case {
        uint64_t total;
        std::string logged;
    };
    const std::string unsupported = "Working set update not supported on this platform\n";
    // Both limits stay 32 MiB below the total, with the lower capped at 1024 MiB and the upper at
    // 2016 MiB. For 512 MiB both are 480 MiB, or 503316480; for 2 GiB they are 1073741824 and
    // 2113929216, and 64 GiB gives the same pair.
    const std::vector<memory_case> cases = {
        {48ull << 20, "Working set left alone - less than 64 MB physical memory\n"},
        {(64ull << 20) - 1, "Working set left alone - less than 64 MB physical memory\n"},
        {64ull << 20, "Setting working set range to 33554432 - 33554432\n" + unsupported},
        {512ull << 20, "Setting working set range to 503316480 - 503316480\n" + unsupported},
        {2ull << 30, "Setting working set range to 1073741824 - 2113929216\n" + unsupported},
        {64ull << 30, "Setting working set range to 1073741824 - 2113929216\n" + unsupported},
    };
    std::string dir = make_scratch_dir("working-set");
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string log = dir + "/log" + std::to_string(i);
        run_in_child([&] {
            setenv("KEVO_LOGFILE", log.c_str(), 1);
            tune_working_set_for(cases[i].total);
        });
        EXPECT_EQ(log_lines(log), "Logfile \"" + log + "\" opened\nKEVO 0.31\n" + cases[i].logged) << cases[i].total;
    }
    std::string log = dir + "/machine";
    run_in_child([&] {
        setenv("KEVO_LOGFILE", log.c_str(), 1);
        tune_working_set();
    });
    // The machine's own memory size is not known here, so the check looks for "Working set" with a
    // capital, which both the "left alone" line and the "not supported" line contain.
    std::string lines = log_lines(log);
    EXPECT_NE(lines.find("Working set"), std::string::npos);
    EXPECT_EQ(lines.find("successfully"), std::string::npos);
}

TEST(SearchFolders, HomeFolderOpensAsOneArgumentWithoutAShellOrAWait) {
    scratch_search_folders f = use_scratch_search_folders("open-home");
    // The first parent_path only removes the trailing slash, the second removes the folder's name.
    const std::string root = fs::path(f.home).parent_path().parent_path().string();
    const std::string xdg = root + "/odd 'name' $(touch pwned); `touch pwned2`";
    const std::string home = xdg + "/Brovarra";
    const std::string tools = root + "/bin";
    // The opener stays until the game has gone on (10 s at most), as a file
    // manager would, then records its arguments.
    write_whole_file(tools + "/xdg-open",
                     "#!/bin/sh\nfor i in $(seq 100); do [ -e \"$OPEN_RECORD.go\" ] && break; sleep 0.1; done\n"
                     "[ -e \"$OPEN_RECORD.go\" ] || echo waited >> \"$OPEN_RECORD.tmp\"\n"
                     "printf '%s\\n' \"$#\" \"$@\" >> \"$OPEN_RECORD.tmp\"\nmv \"$OPEN_RECORD.tmp\" \"$OPEN_RECORD\"\n");
    fs::permissions(tools + "/xdg-open", fs::perms::owner_all);
    // The script collects its output under a ".tmp" name and moves it here as its last step, so
    // once this file exists it is complete.
    const std::string record = root + "/record";
    child_result r = run_in_child([&] {
        // If a shell ever read the path, its touch commands would create their files in the
        // current folder, which is where the last two checks look.
        chdir(root.c_str());
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
        // The scratch folder comes first so that its xdg-open is the one found; the script itself
        // needs the system folders for seq, sleep and mv.
        setenv("PATH", (tools + ":/usr/bin:/bin").c_str(), 1);
        setenv("OPEN_RECORD", record.c_str(), 1);
        open_home_folder();
        // The script waits for this file. If open_home_folder waited for the script in turn, the
        // script would give up after 100 rounds of 0.1 s and record "waited", and the comparison
        // below would fail.
        write_whole_file(record + ".go", "");
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(home));
    // The opener may outlive the child that started it, so the parent polls for up to 1000 x 10
    // ms.
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(read_whole_file(record), "1\n" + home + "\n");
    EXPECT_FALSE(fs::exists(root + "/pwned"));
    EXPECT_FALSE(fs::exists(root + "/pwned2"));
}

}  // namespace
