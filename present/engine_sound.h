// Engine sound, one voice per rider. Least form: no voice is opened.
#pragma once

struct bike;
struct kevo_sample;

extern kevo_sample* rider_voices[160];  // null: the slot's voice is closed

void setup_rider_engine_sound(int slot, bike& b, const char* bike_graphics);
void render_engine_voice(bike& b, int slot, float gain);
void free_rider_voice(int slot);
void free_engine_sound_profiles();
