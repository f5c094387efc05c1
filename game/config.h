// The settings file "@config": key=value lines read once at start, before
// the command line, and written once at shut-down, whole: beside the old
// file first and renamed over it once complete, so a crash or a full disk
// leaves the previous file.
#pragma once

struct file_stream;

// Reads "@config" when it exists; a line's first "=" splits key and value,
// trailing line ends are cut, keys compare exactly, values that are not
// accepted leave the setting as it was, and a later line wins. Keys of no
// setting are ignored (and so are not written back).
void read_config();
// Writes "@config" in the home folder; "Can't write '@config'" when it
// cannot (a full disk, a read-only or missing home folder).
void write_config();
// One key and value; 1 when the key names a setting.
int apply_config_line(const char* key, const char* value);

// The settings-file line rule for any such file: each line's key and value
// go to apply; a line without "=", and one too long for the reader's
// 1,024 bytes, is skipped whole with one message. 0 when the
// file does not open.
int read_settings_file(const char* name, int (*apply)(const char* key, const char* value));
// Writes a settings file in the home folder whole; 1 when it is in place.
int write_settings_file(const char* name, void (*write)(file_stream* file));
