// Test helpers: running a piece of code in a fresh child process (for the
// once-per-process decisions of the log, the options and the allocation
// tracker) and scratch folders and files.
#pragma once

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

// A new empty folder under the test scratch area; removed by the next run.
std::string make_scratch_dir(const std::string& name);

std::string read_whole_file(const std::string& path);
void write_whole_file(const std::string& path, const std::string& bytes);

// Message lines
// The lines print_message added to the ring since message_ring_next was
// mark (fewer than a full ring), oldest first.
std::vector<std::string> messages_since(int mark);
