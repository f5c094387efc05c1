// The pictures of the heads-up display and the title, drawn by code:
// - "tach.png": the tachometer face, 256 x 256, the dial filling the
//   picture; 0 rpm 135 degrees left of up, 8000 straight up, 16000 135
//   degrees right, the scale in thousands, a red zone from 12000, and a
//   dark window in the middle third where the gear shows.
// - "shifter.png": the gear atlas, 256 x 256 in a 3 x 3 grid read row by
//   row from the top left: cell n shows gear n + 1, over transparency.
// - "pitboard.png": the pit board, 256 x 256, a light board with a dark
//   frame between v 0.1875 and 0.875 (the part the display shows), wide
//   enough for the black lines written from u 0.17 onward.
// - "title.png": the title picture, 1024 x 512 RGB, its name and a dirt
//   track at dusk, the lettering within the middle two thirds, which a 4:3
//   window shows.
#pragma once

#include "tools/wqa_writer.h"

#include <vector>

// Appends the four pictures; false (with the reason on standard error)
// when one cannot be made.
bool add_hud_images(std::vector<data_member>& members);
