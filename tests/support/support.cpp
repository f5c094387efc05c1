// Test helpers: child processes and scratch files.
#include "support/support.h"

#include "core/memory.h"
#include "core/messages.h"
#include "core/ripemd160.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs code in forked children with their output captured through pipes, and manages the scratch
// folders and environment variables that tests and children share. A child's two streams are read
// until both close, and only then is its status collected. Scratch folders sit under one root that
// is set up on first use and removed by the process that made it. The remaining helpers build on
// these two, for example by writing bytes to a scratch file and opening it, or by returning text
// from a child.
void drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        into.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
}

// Every scratch folder of a test program lives in one folder named for the
// process that started, which removes it as it exits: a finished test
// leaves nothing behind (the game, started from the build folder, would
// index it as game data). The program points BV_TEST_TMP at that folder as
// it starts, so forked children and processes it starts for a test share
// it; they leave it to the program. The folders of a program that was
// killed go when the next one starts.
constexpr const char* run_folder_variable = "BV_TEST_RUN_FOLDER";

struct scratch_folder_area {
    std::filesystem::path root;
    // Stays -1 in a process started for a test; no process id equals it, so such a process never
    // deletes the starter's folder.
    pid_t owner = -1;

    scratch_folder_area() {
        if (std::getenv(run_folder_variable)) return;  // started for a test: the starter's folder
        const char* base = std::getenv("BV_TEST_TMP");
        std::filesystem::path parent = base ? base : std::filesystem::temp_directory_path() / "brovarra-tests";
        // Needs the parent folder as it was given, so it comes before BV_TEST_TMP is redirected to
        // this run's own folder.
        remove_abandoned(parent);
        owner = getpid();
        root = parent / ("run-" + std::to_string(owner));
        setenv("BV_TEST_TMP", root.c_str(), 1);
        setenv(run_folder_variable, root.c_str(), 1);
    }
    ~scratch_folder_area() {
        std::error_code ignored;
        // A forked child inherits this object, so the process id is compared before anything is
        // deleted.
        if (getpid() == owner) std::filesystem::remove_all(root, ignored);
    }

    static void remove_abandoned(const std::filesystem::path& parent) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("run-", 0) != 0) continue;
            pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + 4));
            // Signal 0 only asks whether the process exists. Any error other than ESRCH, such as
            // lacking permission, means it may still be running, and its folder is kept. A name
            // without a number reads as 0 and is skipped, as kill would take 0 for the whole
            // process group.
            if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), error);
        }
    }
};

// Made as the program starts (or at the first scratch folder, which may come
// from another file's static set-up before that).
scratch_folder_area& scratch_area() {
    // A local static is built on the first call, so static set-up in another file can use it
    // whatever the order of initialisation.
    static scratch_folder_area area;
    return area;
}
[[maybe_unused]] const scratch_folder_area& scratch_area_at_start = scratch_area();

}  // namespace

child_result run_in_child(const std::function<void()>& body) {
    return run_forked([&] {
        body();
        // _exit does not flush stdio, so without this line text still in the buffers would never
        // reach the pipes.
        std::fflush(nullptr);
        _exit(0);
    });
}

child_result run_forked(const std::function<void()>& child_part) {
    int err_pipe[2], out_pipe[2];
    if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) std::abort();
    // Empties the buffers before the fork; otherwise the child would inherit pending text and
    // could write it a second time, into its pipe.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err_pipe[1], 2);
        dup2(out_pipe[1], 1);
        close(err_pipe[0]);
        close(out_pipe[0]);
        close(err_pipe[1]);
        close(out_pipe[1]);
        child_part();
        _exit(0);
    }
    // The parent has to give up its write ends, or the reads below would never see the end of the
    // streams.
    close(err_pipe[1]);
    close(out_pipe[1]);
    child_result result;
    // Both pipes are read at once. Reading them in turn could hang: a child blocked on a full
    // output pipe would never close its error pipe.
    std::thread out_reader([&] { drain(out_pipe[0], result.out); });
    drain(err_pipe[0], result.err);
    out_reader.join();
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The first call decides the folder; later calls return the same one even for a different program.
const std::string& program_data_folder(const std::string& program) {
    static const std::string folder = [&] {
        std::string dir = make_scratch_dir("data");
        const std::filesystem::path archive = std::filesystem::path(program).parent_path() / "zzzz.wqa";
        std::error_code error;
        std::filesystem::create_hard_link(archive, dir + "/zzzz.wqa", error);
        // Linking fails across file systems, for instance, so a copy is made instead; if that
        // fails too, it throws.
        if (error) std::filesystem::copy_file(archive, dir + "/zzzz.wqa");
        return dir;
    }();
    return folder;
}

void set_program_child_environment(const std::string& home, const std::string& data, const std::string& script,
                                   bool trace) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("KEVO_OPTIONS", "[messagebox:off]", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("BV_TEST_SCRIPT", script.c_str(), 1);
    if (trace)
        setenv("BV_TEST_TRACE", "1", 1);
    else
        unsetenv("BV_TEST_TRACE");
    unsetenv("KEVO_LOGFILE");
    setenv("BV_HOME", data.c_str(), 1);
}

std::string make_scratch_dir(const std::string& name) {
    // Called for its effect: the first call may set BV_TEST_TMP, which the next line reads.
    scratch_area();
    const char* base = std::getenv("BV_TEST_TMP");
    std::filesystem::path root = base ? base : std::filesystem::temp_directory_path() / "brovarra-tests";
    std::filesystem::path dir = root / (name + "-" + scratch_id());
    // The same name in the same run gives the same path, so a second call empties the first call's
    // folder. Folders needed at the same time need different names.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_whole_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Walks from mark to the next free slot, wrapping at the end of the ring. When the two are equal
// the result is empty, so a completely full round of new lines would look like none.
std::vector<std::string> messages_since(int mark) {
    std::vector<std::string> lines;
    for (int i = mark; i != message_ring_next; i = (i + 1) % message_ring_size) lines.push_back(message_ring[i]);
    return lines;
}

std::string ring_line(const std::string& line) {
    return line.substr(0, message_line_bytes - 1);
}

scratch_search_folders use_scratch_search_folders(const std::string& name) {
    std::string root = make_scratch_dir(name);
    std::filesystem::create_directories(root + "/data");
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    setenv("BV_HOME", (root + "/data").c_str(), 1);
    return {root + "/xdg/Brovarra/", root + "/data/"};
}

file_handle open_bytes_stream(const std::string& bytes) {
    static int serial = 0;
    // One folder serves all streams of the process, and the serial keeps their file names apart.
    static const std::string dir = make_scratch_dir("stream-bytes");
    std::string path = dir + "/" + std::to_string(serial++);
    write_whole_file(path, bytes);
    // A path opened straight, as open_file would, without building the file index.
    void* memory = allocate_memory(sizeof(file_stream));
    auto* stream = new (memory) file_stream;
    if (!open_file_path(*stream, path.c_str(), "rb")) {
        // No handle owns the memory yet, so a failed open has to give it back here.
        free_memory(memory);
        return nullptr;
    }
    return file_handle(stream);
}

std::string read_through_file_layer(const std::string& name) {
    file_handle stream(open_file(name.c_str(), "rb"));
    if (!stream) return "<none>";
    std::string out;
    // c is an int so that a negative end mark stays distinct from every byte value, including 255.
    for (int c; (c = read_file_char(stream.get())) >= 0;) out += static_cast<char>(c);
    return out;
}

std::string text_from_child(const std::function<std::string()>& body) {
    child_result r = run_in_child([&] {
        std::string text = body();
        std::fwrite(text.data(), 1, text.size(), stdout);
    });
    // A failed expectation does not stop the helper, so the caller still gets whatever text
    // arrived.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
}

std::string digest_hex(const unsigned char digest[20]) {
    // Two digits for each of the 20 bytes and the closing zero.
    char text[41];
    format_digest_hex(digest, text);
    return text;
}
