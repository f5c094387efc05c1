// File upload to the race server and the track information file.
#include "game/file_upload.h"

#include "core/file_stream.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/ripemd160.h"
#include "game/reliable_messages.h"
#include "game/race_state.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

// Sends one file at a time to the race server and writes a description of the loaded track.
// send_file_command opens the file and queues "sendfile" to ask for leave; once upload_ready is
// set, step_file_upload sends one part per due call until the file runs out, then sends its name.
// upload_text serves both stages, first as the path to open and then as that closing command.
file_stream* upload_file = nullptr;
int upload_ready = 0;
char upload_text[1024] = "";
double next_upload_time = 0;

namespace {

constexpr int upload_part_bytes = 256;

void close_upload() {
    close_file(upload_file);
    upload_file = nullptr;
}

bool is_upload_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

}  // namespace

void send_file_command(const char* line) {
    const char* p = line;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const std::string_view name = p;
    // The name runs to the end of the line, so a trailing space or a second word fails this test,
    // and so does a slash.
    for (char c : name)
        if (!is_upload_name_char(c)) {
            print_message("Filename may only contain alphanumeric characters, '_' or '.'");
            return;
        }
    // The 10 is the length of "@outgoing/" and the 1 the closing zero, so 1013 characters still
    // fit. The later "namefile " is one character shorter and needs no test of its own.
    if (10 + name.size() + 1 > sizeof upload_text) {
        print_message("Filename too long");
        return;
    }
    if (upload_file) {
        close_upload();
        print_message("Stopping previous transfer");
    }
    std::snprintf(upload_text, sizeof upload_text, "@outgoing/%s", p);
    upload_file = open_file(upload_text, "rb");
    if (!upload_file) {
        upload_text[0] = 0;
        print_message("Can't open file");
        return;
    }
    std::snprintf(upload_text, sizeof upload_text, "namefile %s", p);
    if (net_socket == -1)
        print_message("Not connected to server");
    else
        queue_text_command("sendfile");
    print_message("Sending file");
}

void step_file_upload() {
    if (!upload_ready || !upload_file || wall_clock < next_upload_time) return;
    // At most four parts a second, which holds an upload to 1024 file bytes per second.
    next_upload_time = wall_clock + 0.25;
    // The first 10 bytes are the command text and the file's bytes follow raw, zeros included, so
    // the record's length comes from n: a last part of 40 bytes gives 50.
    unsigned char part[10 + upload_part_bytes] = {'s', 'e', 'n', 'd', 'p', 'a', 'r', 't', ' ', '-'};
    const int n = read_file_bytes(upload_file, {part + 10, upload_part_bytes});
    if (n > 0) {
        append_sub_record(begin_reliable_message(), reliable_text_command, {part, std::size_t(10 + n)});
        return;
    }
    close_upload();
    queue_text_command(upload_text);
}

void deny_upload() {
    upload_ready = 0;
    if (!upload_file) return;
    close_upload();
    upload_text[0] = 0;
}

void save_track_info() {
    if (!track_dir) return;
    char name[1100];
    std::snprintf(name, sizeof name, "@%s.trackinfo", track_dir);
    file_handle f(open_file(name, "w"));
    if (!f) return;
    // The folder name stands in when the track list is absent or has no matching entry.
    const char* long_name = track_dir;
    for (int i = 0; i < track_list_count && track_dir_list; ++i)
        if (std::strcmp(track_dir_list[i], track_dir) == 0) long_name = track_long_names[i];
    print_to_file(f.get(), "dir=%s\n", track_dir);
    print_to_file(f.get(), "longname=%s\n", long_name);
    print_to_file(f.get(), "firstlap=%d\n", first_lap_gate_count);
    print_to_file(f.get(), "normallap=%d\n", lap_gate_count);
    print_to_file(f.get(), "gatecount=%d\n", start_position_count);
    char hex[41];
    format_digest_hex(track_hash, hex);
    print_to_file(f.get(), "hash=%s\n", hex);
    f.reset();
    print_messagef("Track info saved to %.900s.trackinfo", track_dir);
}
