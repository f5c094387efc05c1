// Engine voice synthesis: once a frame, the firings of each rider's engine
// played from its sound table through the exhaust-pipe resonator into its
// looping stream just ahead of the play position, and the stream placed for
// the listener by Doppler shift, distance and pan.
#pragma once

#include "present/engine_sound.h"

// What the voice reads of a bike.
struct engine_voice_input {
    float rpm;
    float torque;
    float position[3];  // of the frame body
    float velocity[3];
};

// The stream settings for a source at position moving at velocity, heard
// from eye_position with eye_matrix and camera_velocity.
struct voice_placement {
    int rate;    // Hz
    int volume;  // 0 .. 0x7fff
    int pan;     // -0x7fff .. 0x7fff
};

// gain 0 .. 1 is the caller's level for this rider (0 for ghosts); slot is
// not used. Only for a voice whose stream exists.
void render_engine_voice(const bike& b, rider_voice& voice, int slot, float gain);
void render_engine_voice_from(const engine_voice_input& input, rider_voice& voice, float gain);

voice_placement place_engine_voice(const float position[3], const float velocity[3], float gain);
// Synthesises count samples into the voice's ring at its write index.
void synthesise_engine_voice(rider_voice& voice, float rpm, float torque, int count);
