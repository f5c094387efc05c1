// Learned racing lines. Least form: none are read or written.
#pragma once

void load_learned_lines(int skill);
void save_learned_lines();
void reset_line_picks();
