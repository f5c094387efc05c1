// Running the whole program under scripted keys: a home folder with a
// windowed "@config", the data archive beside the program, BV_TEST_SCRIPT
// presses and the tick trace in the log.
#pragma once

#include "support/support.h"

#include <string>
#include <vector>

// Script items: each key pressed and released in the same tick, the first
// at first_tick and each later one 3 ticks on (a frame of its own at 128
// frames a second); every item ends in ",". The last key's tick is
// first_tick + 3 (keys - 1).
std::string menu_key_script(const std::vector<std::string>& keys, int first_tick);
// The item of the window's close request.
std::string close_request_at(int tick);

// A new home folder (its "Brovarra" folder holds config) for a run.
std::string new_program_home(const std::string& name, const std::string& config);

// Runs program at 128 locked frames a second without sound, with the home
// folder, the script and the extra arguments; its log is
// home + "/Brovarra/lastlog.txt".
child_result run_scripted_program(const std::string& program, const std::string& home, const std::string& script,
                                  const std::vector<std::string>& extra_args = {});
