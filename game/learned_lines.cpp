// Learned lines, least form: the tables stay as the track loader cleared them.
#include "game/learned_lines.h"

void load_learned_lines(int) {}
void save_learned_lines() {}
void reset_line_picks() {}
