// Dirt spray, handed to the particle emitter the game flow installed.
#include "sim/dirt_spray.h"

namespace {
roost_emitter installed_emitter = nullptr;
}

void set_roost_emitter(roost_emitter emitter) { installed_emitter = emitter; }

void emit_roost(wheel_contact& contact, int locally_simulated, int count, float spread_angle) {
    if (installed_emitter) installed_emitter(contact, locally_simulated, count, spread_angle);
}
