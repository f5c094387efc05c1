// The auto pilot's line pick: when the followed line runs short, the next
// segment's learned line is chosen by a look-ahead over the coming switch
// points, the best chain, how well it continues the path and how recently
// another rider took it, and joined onto the followed line.
#pragma once

struct bike;

// Picks and appends the next line when the track has one for the rider's
// next segment; nothing for a rider that has finished.
void pick_auto_pilot_line(bike& b);
