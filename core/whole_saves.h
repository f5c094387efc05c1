// Saves of several home files that land as one: after a kill at any moment
// the next start finds either every old file or every new one, never a mix.
#pragma once

#include <span>

// The suffix of a file written beside its target until its save commits.
inline constexpr const char* saving_suffix = ".saving";
// The record of a save in its folder: the names it puts in place.
inline constexpr const char* save_record_name = "save.commit";

// Puts the files names of folder (a data name such as "@hills"; each name a
// plain file name without "/") in place as one save. Each was written
// beside its target as name + saving_suffix. Their data is synced, then the
// record naming them is written whole beside them: its rename decides the
// save. The renames that follow are completed by complete_home_saves at the
// next start when a kill stops them. 1 when every file is in place; -1 when
// the record could not be written (nothing changed, the ".saving" files are
// the caller's); 0 when a rename failed (the record stays, for the next
// start to finish).
int commit_home_files(const char* folder, std::span<const char* const> names);

// At start, before any file of the home folder is read: every recorded save
// in the home folder and its folders is completed, then the leftovers of
// saves that never committed (the game's own ".saving" and ".part" files)
// are removed.
void complete_home_saves();

// Tests stop a save at each of its steps: the hook, when set, is called
// before every step that changes a file of the home folder (each rename, a
// save's file created, its record removed).
void set_save_step_hook(void (*hook)());
void note_save_step();
