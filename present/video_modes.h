// The video-mode list: the choices of "Video Mode".
#pragma once

// Builds the list once: "Default Fullscreen", "Windowed", then "%dx%d" of
// each display mode of the desktop's colour depth. Returns the texts and
// their count; they live until the list is freed.
const char* const* build_video_mode_list(int& count);
// The size behind a choice (0 x 0 for the first two and for no entry).
void get_video_mode_size(int index, int& width, int& height);
void free_video_mode_list();
