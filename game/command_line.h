// The command line: options of two dashes, flags alone, values after a
// blank or an "=", at most one plain argument (a demo to play). Walked once
// at start-up after "@config", so its values win for the run.
#pragma once

struct argument_cursor {
    int left;            // arguments not yet taken
    char** next;         // the next one
    int options_ended;   // "--" was seen
};

// A flag when value is null: 1 when the next argument is exactly the name
// (taken). A value option: "--" ends the options (taken, 0); the name takes
// the following argument as its value (none when it was the last); the name
// joined by "=" takes the rest of the argument.
int match_option(argument_cursor& cursor, const char* name, const char** value);

// The outcome of the walk: 0 to go on; 1 after an error written to
// standard error (exit status 1); -1 after "--open-home" (exit status 0).
int walk_command_line(int argc, char** argv);

// Settings only the command line sets.
extern int flat_shading;
extern int learn_lines;
extern int accurate_skip;
extern int print_orientation;
extern int lineup_rotation;
extern int draw_render_stats;
extern float fake_lag;  // seconds
extern int fake_loss;   // percent
extern const char* server_password;
extern const char* command_line_track;  // "--track", null when not given
