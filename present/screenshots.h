// Screenshots: the frame in the frame buffer written as the next free
// numbered PNG file, "screenshot%03d.png", in the home folder.
#pragma once

// The number of the next screenshot; 0 until the folder has been looked at.
extern int screenshot_number;

// Reads back the window_width x window_height frame and writes it; shows
// "Saved \"screenshot%03d.png\"" once the file is written.
void save_screenshot();
