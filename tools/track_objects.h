// The track-side objects of the default tracks: the models, textures and
// collision shapes of the start gate, hay bales, tyre stacks, banners and
// the tower; the pictures of trees, spectators and flag marshals; and the
// object files of a course ("timing_gates", "statues", "billboards",
// "flaggers", "cameras") that place them.
#pragma once

#include "tools/wqa_writer.h"

#include <string>
#include <vector>

struct course;

// Every model, texture and shape the object files name, once for all tracks.
std::vector<data_member> track_object_members();

// The object files of one course.
std::string timing_gates_text(const course& c);
std::string statues_text(const course& c);
std::string billboards_text(const course& c);
std::string flaggers_text(const course& c);
std::string cameras_text(const course& c);

// Where the course's gates and start places lie, in feet along the line.
inline constexpr float start_row_along = 100.0f;  // the start places' row
inline constexpr float finish_along = 150.0f;     // gate 0, the finish line
// Wider apart than the 4 ft a computer rider keeps clear around a bike, so
// riders alongside at the gate don't hold each other back.
inline constexpr int start_place_count = 6;
inline constexpr float start_place_spacing = 4.2f;  // feet
// Feet to the left of the centre line of start place k.
inline constexpr float start_place_across(int k) {
    return start_place_spacing * (float(k) - 0.5f * float(start_place_count - 1));
}
int gate_count_of(const course& c);
float gate_along(const course& c, int gate);
