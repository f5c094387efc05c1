// Camera keys: poses of the free camera pinned to simulation ticks, which the
// key-frame camera flies through. Adding, deleting and clearing keep the
// list in tick order; a key file under "@keycam/" holds one key per line.
#pragma once

#include "present/camera_views.h"

// A key for the free camera's pose and the Field Of View at current_tick,
// after every key of the same or an earlier tick.
void add_camera_key();
// Removes the key nearest to current_tick (the earlier one on a tie); with
// fewer than two keys, every key.
void delete_camera_key();
void clear_camera_keys();

// The key file named by a console argument: 1 on success. Reading replaces
// the list; a malformed line stops it with 0, keeping the keys before it.
int write_camera_keys(const char* argument);
int read_camera_keys(const char* argument);

// The data name folder + argument of a command that names a file in the
// home folder: leading and trailing white space dropped. 0, with out
// empty, when nothing or more than fits is left.
inline constexpr int command_file_name_bytes = 1024;
int command_file_name(const char* folder, const char* argument, char (&out)[command_file_name_bytes]);
