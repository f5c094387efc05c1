// The default tracks of the data set: each course's files, as archive
// members under the track's folder.
#pragma once

#include "tools/wqa_writer.h"

#include <string>
#include <vector>

struct course;
struct course_design;

struct default_track {
    const char* folder;        // the track's directory, e.g. "hollowmere"
    const char* display_name;  // its "desc" line
    const course_design& (*design)();
};
extern const default_track default_tracks[2];

// The "lighting" text every default track shares.
const char* default_lighting_text();

// Appends the files of every default track; false (with a line on standard
// error) when a course cannot be built.
bool add_default_tracks(std::vector<data_member>& members);

// One track's files from its built course.
std::vector<data_member> track_members(const default_track& track, const course& c);
