// The settings file "@config": key=value lines read once at start, before
// the command line, and written once at shut-down. Least form: the window,
// race, line-up, view and sound settings and the control bindings; the
// rider setup keys and the graphics settings come with their menus.
#pragma once

// Reads "@config" when it exists; a line's first "=" splits key and value,
// trailing line ends are cut, keys compare exactly, values that are not
// accepted leave the setting as it was, and a later line wins.
void read_config();
// Writes "@config" in the home folder; silently nothing when it cannot.
void write_config();
// One key and value; 1 when the key names a setting.
int apply_config_line(const char* key, const char* value);
