// Test helpers: running a piece of code in a fresh child process (for the
// once-per-process decisions of the log, the options and the allocation
// tracker) and scratch folders and files.
#pragma once

#include "core/file_stream.h"

#include <functional>
#include <string>
#include <vector>

struct child_result {
    int exit_status = -1;   // exit code, or -1 when the child was killed
    std::string err;        // everything the child wrote to standard error
    std::string out;        // everything the child wrote to standard output
};

// Forks, runs body in the child (which then exits with 0 unless body exits
// itself) and collects its status and output.
child_result run_in_child(const std::function<void()>& body);
// The same for a child_part that ends the child itself (an exec).
child_result run_forked(const std::function<void()>& child_part);

// Runs body in a new process of this test program that runs only the
// current test up to this call, then body, then exits with 0 unless body
// exits itself: nothing that earlier tests of this process opened or read
// (the log, the options, the display connection) reaches it. The test's
// code before the call runs again in that process, so it must not depend on
// what the parent did; scratch folders get the parent's names.
child_result run_in_new_process(const std::function<void()>& body);

// The number that names this run's scratch folders: the process id, or the
// parent's in a process of run_in_new_process.
std::string scratch_id();

// A new empty folder under the test scratch area; it goes, with everything
// in it, when the test program ends.
std::string make_scratch_dir(const std::string& name);
// A scratch folder holding only the data archive beside the program (a
// hard link, else a copy), made once per test program: the build folder
// also holds the scratch folders of the tests running beside it, which
// the program would index as game data while they come and go.
const std::string& program_data_folder(const std::string& program);
// For a child about to start the program: home as its XDG data folder, data
// as its data, no message boxes, the dummy audio driver, no log file named
// from outside, and the key script, traced when asked.
void set_program_child_environment(const std::string& home, const std::string& data, const std::string& script,
                                   bool trace);

std::string read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, const std::string& bytes);

// ---- Message lines ----
// The lines print_message added to the ring since message_ring_next was
// mark (fewer than a full ring), oldest first.
std::vector<std::string> messages_since(int mark);
// What the ring keeps of a line: its first 127 bytes (a line naming a path
// under a long build folder is cut).
std::string ring_line(const std::string& line);

// Points this process's search folders at fresh scratch folders: the home
// folder through XDG_DATA_HOME (not created; start-up creates it) and the
// data folder through BV_HOME (created). Call it before the first file-layer
// use of the process; both paths end in "/".
struct scratch_search_folders {
    std::string home;
    std::string data;
};
scratch_search_folders use_scratch_search_folders(const std::string& name);

// Writes bytes to a new scratch file and opens it as a plain stream ("rb"),
// without touching the search folders.
file_handle open_bytes_stream(const std::string& bytes);

// What open_file(name, "rb") delivers, read byte by byte, or "<none>" when
// it does not open.
std::string read_through_file_layer(const std::string& name);

// Runs body in a fresh process and returns the text it returned; a child
// that does not end normally fails the current test.
std::string text_from_child(const std::function<std::string()>& body);

// A 20-byte digest as 40 lower-case hexadecimal digits.
std::string digest_hex(const unsigned char digest[20]);

// ---- Fuzz seeds ----
// Hands a fixture to the fuzz target <target>_fuzz (tests/fuzz) as a seed:
// written once per distinct content into fuzz-seeds/<target>/ of the build
// folder, where scripts/fuzz picks it up.
void add_fuzz_seed(const std::string& target, const std::string& bytes);
