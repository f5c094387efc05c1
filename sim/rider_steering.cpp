// The rider's steering controller.
#include "sim/rider_steering.h"

void apply_rider_steering(bike&) {}
