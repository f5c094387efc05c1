// The current track's folder name, the object lists without record types of
// their own, and track file paths.
#include "track/track_folder.h"

#include "core/file_stream.h"
#include "core/messages.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

char* track_dir = nullptr;
dyn_array<int> billboard_sort_buffer;
dyn_array<int> statue_grid[statue_grid_cells];
int first_saved_statue = 0;
int first_saved_billboard = 0;

namespace {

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
