// Dirt particles, least form: no particle flies; the pool is always empty.
#include "present/particles.h"

void step_debris() {}
void clear_debris() {}
