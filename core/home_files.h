// Removing a file that the game wrote into the home folder, such as the
// part-written files of a save that failed.
#pragma once

// Removes the file of a data name ("@" + a safe relative name) in the home
// folder: 1 when it was there and is gone, else 0. Names without "@" or
// leading outside the home folder, and every name while there is no home
// folder, are never touched.
int remove_home_file(const char* name);
