// The video-mode list: the choices of "Video Mode" and the size behind each.
#pragma once

// Once at start: "Default Fullscreen", "Windowed", then "%dx%d" of each
// display mode of the desktop's colour depth, installed as the strings and
// count of the "Video Mode" choice. The list lives until it is freed.
void build_video_mode_list();
// The same from a list ended by an all-zero entry (the desktop's mode first);
// null or empty gives the first two choices only.
struct kevo_display_mode;
void build_video_mode_list_from(const kevo_display_mode* modes);
// The size behind a choice (0 x 0 for the first two and for no entry).
void get_video_mode_size(int index, int& width, int& height);
void free_video_mode_list();
