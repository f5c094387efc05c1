// The rider setup: the 57 keys of the rider and his bike (model, name,
// number, skins, the stability values, the riding aids and the suspension,
// gearing, brake and body values) that "@config" and the setup files under
// "@setups/" share, and the stability level that sets the fifteen stability
// values from one number.
#pragma once

struct file_stream;

inline constexpr int setup_key_count = 57;

// 1 when the key is one of the setup keys (whether or not the value was
// taken), 0 otherwise. Values that are not accepted leave the option.
int apply_setup_key(const char* key, const char* value);
// The 57 lines in their order.
void write_rider_setup(file_stream* file);

// The fifteen stability values of a Stability setting (0..100, used as its
// integer part); returns the table column below it, 0..4.
int apply_stability_level(int stability);

// The graphics prefix of a bike model ("vr250f-" and the like).
const char* bike_graphics_prefix(int bike_index);
// The chosen bike's graphics sets become the choices of "Bike Graphics",
// with the first one chosen.
void refresh_bike_graphics();

// Setup files "@setups/<name>": the name is a data name, never a path that
// leaves the folder. Reading offers every line to apply_setup_key; writing
// replaces the file whole. 1 on success, else 0 after a message.
int read_setup_file(const char* name);
int write_setup_file(const char* name);
