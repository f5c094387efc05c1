// The default game data set, made from code: every member of the data
// archive "zzzz.wqa" in a fixed order, and writing the archive.
#pragma once

#include "tools/wqa_writer.h"

#include <string>
#include <vector>

// Empty when a part could not be made (the reason is on standard error).
std::vector<data_member> default_data_members();

// Writes folder + "zzzz.wqa"; false on failure.
bool write_default_data(const std::string& folder);
