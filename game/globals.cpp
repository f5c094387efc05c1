// Storage for the game flow's shared globals.
#include "game/globals.h"

kevo_window* game_window = nullptr;
kevo_audio* audio_device = nullptr;
double wall_clock = 0.0;
int message_lines_max = 5;

// Model cache and loader
int model_generation = 0;
int debug_level = 0;
int shaders_active = 0;
