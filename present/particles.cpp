// Dirt-spray particles.
#include "present/particles.h"

// Does nothing until the particles are simulated and drawn.
void emit_roost(wheel_contact&, int, int, float) {}
