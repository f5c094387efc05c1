// The default engine sounds: for each engine class a sound description file
// ("@default450f.braap" ...), its sound table and the raw samples of its
// cells, synthesised from firing pulses through simple exhaust and intake
// models.
#pragma once

#include "tools/wqa_writer.h"

#include <string>
#include <vector>

// The classes in the order their files are added: "50", "125", "250",
// "250f", "450f".
extern const char* const engine_sound_classes[5];

// Appends every engine sound file of the data set.
void add_engine_sounds(std::vector<data_member>& members);

// One cell's samples: cycles firing periods at rpm and load (0 or 1), as
// signed 16-bit values, for the class at index which of engine_sound_classes.
std::vector<short> engine_sound_cell(int which, int row, int column);
