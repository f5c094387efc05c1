// Learned-lines files: the learned racing lines of a track, one "ct03" text
// file per robot skill level in the track's folder. The race reset saves the
// table to the file it came from (only when learning is on), reloads it from
// the file of the new race's skill level, thins the crowded first-lap switch
// points and computes the best chains.
#pragma once

struct file_stream;
struct racing_line_point;
struct racing_line_slot;

inline constexpr const char* line_file_names[3] = {"lines_novice", "lines_amateur", "lines_expert"};

// The skill level whose file the table was loaded from; -1 before any load.
extern int line_file_index;

// Saves the whole table to the current track's file of that name, written
// beside it and renamed into place; nothing without learning switched on.
void write_racing_lines(const char* file_name);
// The whole table as a "ct03" file into an open stream: 1, or 0 when a
// write failed.
int write_line_table(file_stream* out);
// One record and its points into slot, or read and dropped with slot null.
// 1 when read; 0 when the record is malformed, with what is wrong in
// fault; the slot is then unchanged.
int read_racing_line(file_stream* stream, racing_line_slot* slot, const char** fault);
// Reads a lines file (a data name or a path) into the cleared table. A file
// that does not match the track's switch points is skipped; a malformed one
// is refused with a message, and the table keeps what it had.
void read_learned_lines_file(const char* name);
// Saves the table to the file it was loaded from and clears it; nothing
// while no track is loaded.
void save_learned_lines();
// Reads the skill's file into the cleared table, thins the first lap's
// crowded switch points and computes the best chains.
void load_learned_lines(int skill);
// Every line counts as not picked for a long time.
void reset_line_picks();

// Removes up to two lines of every first-lap switch point whose 44 or 45
// slots are (nearly) full: the one that crosses most others, and the one
// eviction would choose.
void thin_crossing_lines();
// p and q lie on opposite sides of the line through a and b in the x/z
// plane; a point on the line counts with the side of positive cross products.
bool are_points_on_opposite_sides(const racing_line_point& a, const racing_line_point& b, const racing_line_point& p,
                                  const racing_line_point& q);
