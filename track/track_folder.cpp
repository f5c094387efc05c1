// The current track's folder name, the object lists without record types of
// their own, and track file paths.
#include "track/track_folder.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/messages.h"
#include "core/whole_saves.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// Builds the paths of track files and replaces those files in two stages. A track_file_save writes
// each file under its saving name, finish reports whether the writing succeeded, and commit moves
// the noted files into place or hands them to the open track_save_group. The written list and its
// count carry the state: whatever is still counted when a save or group is destroyed gets removed.
// The lists keep name pointers, not copies, so the names must outlive the save and its group.
char* track_dir = nullptr;
dyn_array<int> billboard_sort_buffer;
dyn_array<int> statue_grid[statue_grid_cells];
int first_saved_statue = 0;
int first_saved_billboard = 0;

namespace {

// Measures first, then copies, so the block fits exactly: "@", "forest", "/" and "statues" make 15
// characters and 16 bytes. A null pointer cannot be a part, since string_view measures it.
owned_text concatenate(std::initializer_list<std::string_view> parts) {
    size_t length = 0;
    for (std::string_view part : parts) length += part.size();
    auto* text = static_cast<char*>(allocate_or_die(length + 1));
    char* end = text;
    for (std::string_view part : parts) end = std::copy(part.begin(), part.end(), end);
    *end = '\0';
    return owned_text(text);
}

}  // namespace

owned_text join_track_path(const char* directory, const char* name) { return concatenate({directory, "/", name}); }

owned_text track_file_path(const char* name) {
    return concatenate({"@", track_dir, "/", name});
}

file_stream* open_track_file(const char* directory, const char* name, const char* mode, int required) {
    owned_text path = join_track_path(directory, name);
    file_stream* stream = open_file(path.get(), mode);
    if (!stream && required) print_messagef("Can't open '%.950s'", path.get());
    return stream;
}

namespace {

track_save_group* open_group = nullptr;

// Puts the files of the current track in place as one save: 1 when they
// are, 0 when the next start will (its record was written), -1 when they
// stay beside their targets.
int commit_track_files(const char* const* names, int count) {
    // Nothing to place counts as success, and names[0] below is then sure to exist.
    if (count == 0) return 1;
    const std::string folder = std::string("@") + track_dir;
    const int placed = commit_home_files(folder.c_str(), std::span<const char* const>(names, std::size_t(count)));
    if (placed != 1) print_messagef("Can't write '%s'", names[0]);
    return placed;
}

void remove_saving_files(const char* const* names, int count) {
    for (int k = 0; k < count; ++k)
        if (names[k]) {
            owned_text path = track_file_save::saving_name(names[k]);
            remove_home_file(path.get());
        }
}

}  // namespace

owned_text track_file_save::saving_name(const char* name) {
    return track_file_path((std::string(name) + saving_suffix).c_str());
}

void track_file_save::add(const char* name) {
    if (count < int(std::size(written))) written[count++] = name;
}

file_handle track_file_save::create(const char* name) {
    owned_text path = saving_name(name);
    note_save_step();
    file_handle stream(open_file(path.get(), "wb"));
    if (!stream) {
        print_messagef("Can't open '%s'", name);
        return stream;
    }
    // Noted as soon as it is open, so the destructor also removes a file whose writing fails
    // later.
    add(name);
    return stream;
}

bool track_file_save::finish(file_handle stream, bool wrote_all, const char* name) {
    file_stream* raw = stream.release();
    bool good = wrote_all && flush_file(raw) == 0 && !std::ferror(raw->file);
    // The release comes first in the expression so that it runs even after a failed write; its own
    // result still counts, as closing can fail too.
    good = release_file_stream(raw) == 0 && good;
    free_memory(raw);
    if (!good) print_messagef("Can't write '%s'", name);
    return good;
}

bool track_file_save::commit() {
    if (open_group) {
        for (int k = 0; k < count; ++k) {
            bool known = false;
            // Two saves may write the same file; the group lists it once, by comparing the text of
            // the names.
            for (int j = 0; j < open_group->count; ++j) known = known || std::strcmp(open_group->written[j], written[k]) == 0;
            if (!known && open_group->count < int(std::size(open_group->written)))
                open_group->written[open_group->count++] = written[k];
        }
        // The group now owns the files; with a count left here, this save's destructor would
        // delete them before the group commits.
        count = 0;
        return true;
    }
    // Once recorded, the files are the next start's to put in place.
    const int placed = commit_track_files(written, count);
    if (placed >= 0) count = 0;
    return placed == 1;
}

track_file_save::~track_file_save() { remove_saving_files(written, count); }

track_save_group::track_save_group() {
    // A group made while another is open does not take over: saves keep going to the outer one,
    // and the inner commit has nothing to place and succeeds.
    if (!open_group) open_group = this;
}

bool track_save_group::commit() {
    // Closed before placing, so later saves commit on their own again.
    if (open_group == this) open_group = nullptr;
    const int placed = commit_track_files(written, count);
    if (placed >= 0) count = 0;
    return placed == 1;
}

track_save_group::~track_save_group() {
    if (open_group == this) open_group = nullptr;
    remove_saving_files(written, count);
}
