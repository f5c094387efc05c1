// The search folders (home folder, then data folder), folder creation, the
// start-up test that finds the game data, opening the home folder in the
// desktop's file manager, and the working-set report.
#include "core/search_folders.h"

#include "core/data_files.h"
#include "core/memory.h"
#include "core/regular_file.h"
#include "core/ripemd160.h"
#include "kevo/kevo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char archive_name[] = "zzzz.wqa";
constexpr char log_name[] = "lastlog.txt";
constexpr size_t path_bytes = 1024;  // 1,023 characters and the terminator
constexpr size_t digested_bytes = 1048576;

char* folders[3] = {};
int folder_count = -1;
bool have_home_folder = false;

// The user's own folder: $HOME, else the user database's entry (a service
// or a bare container may start the game without HOME); null when neither
// names an absolute folder.
const char* find_user_folder() {
    const char* home = std::getenv("HOME");
    if (home && home[0]) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
}

// $XDG_DATA_HOME (absolute, as the base-directory rules require), else
// .local/share in the user's folder, with "/Brovarra/".
char* find_home_folder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && data_home[0] == '/') return join_folder_path(data_home, "/Brovarra/");
    const char* home = find_user_folder();
    return home ? join_folder_path(home, "/.local/share/Brovarra/") : nullptr;
}

// BV_HOME, else the folder of the program's own file.
char* find_data_folder() {
    const char* bv_home = std::getenv("BV_HOME");
    if (bv_home && bv_home[0]) return join_folder_path(bv_home, "/");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof exe) return nullptr;  // a full buffer may be cut short
    exe[n] = '\0';
    for (char* c = exe; *c; ++c)
        if (*c == '\\') *c = '/';
    char* slash = std::strrchr(exe, '/');
    if (!slash) return nullptr;
    *slash = '\0';
    return join_folder_path(exe, "/");
}

void build_search_folders() {
    folder_count = 0;
    char* home = find_home_folder();
    have_home_folder = home != nullptr;
    if (home) folders[folder_count++] = home;
    if (char* data = find_data_folder()) folders[folder_count++] = data;
    folders[folder_count] = nullptr;
}

}  // namespace

bool join_bounded(std::span<char> buffer, std::string_view first, std::string_view second) {
    if (first.size() + second.size() >= buffer.size()) return false;
    std::memcpy(buffer.data(), first.data(), first.size());
    std::memcpy(buffer.data() + first.size(), second.data(), second.size());
    buffer[first.size() + second.size()] = '\0';
    return true;
}

char* join_folder_path(const char* first, const char* second) {
    if (!first || !second) return nullptr;
    size_t a = std::strlen(first), b = std::strlen(second);
    auto* joined = static_cast<char*>(allocate_memory(a + b + 1));
    if (!joined) return nullptr;
    std::memcpy(joined, first, a);
    std::memcpy(joined + a, second, b + 1);
    char* out = joined;
    for (const char* in = joined; *in; ++in) {
        char c = *in == '\\' ? '/' : *in;
        if (c == '/' && out > joined && out[-1] == '/') continue;
        *out++ = c;
    }
    *out = '\0';
    return joined;
}

const char* get_search_folder(int index) {
    if (folder_count < 0) build_search_folders();
    return index >= 0 && index < folder_count ? folders[index] : nullptr;
}

int search_folder_count() {
    if (folder_count < 0) build_search_folders();
    return folder_count;
}

const char* get_home_folder() {
    if (folder_count < 0) build_search_folders();
    return have_home_folder ? folders[0] : nullptr;
}

void create_parent_folders(const char* path) {
    size_t length = std::strlen(path);
    if (length >= path_bytes) return;
    char prefix[path_bytes];
    std::memcpy(prefix, path, length + 1);
    for (size_t i = 1; i < length; ++i) {
        if (prefix[i] != '/' || prefix[i - 1] == '/') continue;  // a run of "/" is one separator
        prefix[i] = '\0';
        mkdir(prefix, 0777);
        prefix[i] = '/';
    }
}

void open_home_folder() {
    const char* folder = get_home_folder();
    if (!folder) return;
    create_parent_folders(folder);
    size_t length = std::strlen(folder);
    while (length > 1 && folder[length - 1] == '/') length -= 1;
    auto* argument = static_cast<char*>(allocate_memory(length + 1));
    if (!argument) return;
    std::memcpy(argument, folder, length);
    argument[length] = '\0';
    // No shell: the folder reaches the opener as one argument, whatever it
    // holds. The opener runs as a grandchild, so the game does not wait for
    // the file manager and leaves no zombie behind.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (fork() == 0) {
            execlp("xdg-open", "xdg-open", argument, static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(0);
    }
    if (child > 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    free_memory(argument);
}

int digest_archive_head(const char* path, unsigned char digest[20]) {
    std::FILE* file = open_regular_file(path, "rb");
    if (!file) return 0;
    ripemd160_state state;
    init_ripemd160(state);
    unsigned char piece[256];
    size_t total = 0;
    while (total < digested_bytes) {
        size_t got = std::fread(piece, 1, sizeof piece, file);
        if (got == 0) break;
        if (got > digested_bytes - total) got = digested_bytes - total;
        update_ripemd160(state, {piece, got});
        total += got;
    }
    std::fclose(file);
    finish_ripemd160(state);
    std::memcpy(digest, state.digest, 20);
    return 1;
}

int find_game_data(const char* expected_digest) {
    for (int i = 0; i < search_folder_count(); ++i) {
        char path[path_bytes];
        unsigned char digest[20];
        if (!join_bounded(path, get_search_folder(i), archive_name)) continue;
        if (digest_archive_head(path, digest) && match_digest_hex(expected_digest, digest)) return 1;
    }
    return 0;
}

int init_log_and_find_game_data() {
    // Without a home folder nothing is written, least of all into the data folder.
    if (const char* home = get_home_folder()) {
        create_parent_folders(home);
        char log_path[path_bytes];
        // The folder is an argument, never part of the format.
        if (join_bounded(log_path, home, log_name)) kevo_log("KEVO_LOGFILE=%s", log_path);
    }
    return find_game_data(expected_game_data_digest);
}

void tune_working_set() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return;
    tune_working_set_for(static_cast<uint64_t>(info.totalram) * info.mem_unit);
}

void tune_working_set_for(uint64_t total_bytes) {
    constexpr uint64_t floor = 67108864, cap = 2147483648u, reserve = 33554432, preferred = 1073741824;
    if (total_bytes < floor) {
        kevo_log("Working set left alone - less than 64 MB physical memory\n");
        return;
    }
    uint64_t maximum = (total_bytes < cap ? total_bytes : cap) - reserve;
    uint64_t minimum = preferred < maximum ? preferred : maximum;
    kevo_log("Setting working set range to %u - %u\n", static_cast<unsigned>(minimum), static_cast<unsigned>(maximum));
    // Linux keeps no per-process working-set range to set.
    kevo_log("Working set update not supported on this platform\n");
}

void free_file_index() {
    release_file_index();
    if (folder_count > 0)
        for (int i = 0; i < folder_count; ++i) free_memory(folders[i]);
    for (char*& folder : folders) folder = nullptr;
    folder_count = 0;
    have_home_folder = false;
}
