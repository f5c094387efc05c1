// Flying dirt: the pooled particles that the wheels throw (roost off a
// spinning wheel, splash sideways out of wet ground), each picturing itself
// in one of the track's particle billboards, moved, slowed, grown and faded
// once per tick until it lands. The simulation reaches the emitter through
// sim/dirt_spray.h once the game flow has installed it.
#pragma once

#include "sim/dirt_spray.h"
#include "track/track_directory.h"

struct roost_params;

struct debris_particle {
    float position[3];
    float velocity[3];   // world units per second
    int billboard;       // into billboards; checked before every use
    const roost_params* params;  // the set that started it, read every tick
    debris_particle* next;
};

// Every particle is in exactly one of the two lists.
struct debris_pool {
    debris_particle particles[debris_particle_count];
    debris_particle* active;  // in flight, newest first
    debris_particle* free;
};

extern debris_pool debris;

// Starts one particle from the head of the free list: 1, or 0 when the pool
// is used up (nothing changes then).
int spawn_debris(const float position[3], const float velocity[3], const roost_params& params);
// Moves every particle in flight by one tick and retires those that fell
// below the ground.
void step_debris();
// Empties the pool: particles are taken in index order again and every
// particle billboard is hidden. Race set-up calls it after the track loads.
void clear_debris();

// The dirt of one wheel for one tick (the emitter of sim/dirt_spray.h).
void emit_roost_particles(wheel_contact& contact, int locally_simulated, int count, float spread_angle);
// Installs emit_roost_particles as the simulation's dirt-spray emitter; the
// program calls it once at start-up.
void install_dirt_particles();
