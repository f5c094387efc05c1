// Engine sound, least form: voices stay closed.
#include "present/engine_sound.h"

#include "kevo/kevo.h"

// Keeps one sample handle per rider slot and frees it on request; set-up, rendering and profile
// release do nothing here.
kevo_sample* rider_voices[160] = {};

void setup_rider_engine_sound(int, bike&, const char*) {}
void render_engine_voice(bike&, int, float) {}

void free_rider_voice(int slot) {
    if (rider_voices[slot]) kevo_free_sample(rider_voices[slot]);
    // Cleared so that a repeated call finds nothing to free.
    rider_voices[slot] = nullptr;
}

void free_engine_sound_profiles() {}
