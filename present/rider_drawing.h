// Rider and bike drawing. Least form until the rider's pose and drawing
// land: the bike's rigid parts and the unposed rider on their bodies.
#pragma once

struct bike;

// mode 0 third person, 1 first person with the rider hidden, 2 first
// person with the rider shown.
void draw_rider_and_bike(bike& b, int mode, const float eye[3]);
// The bike had an incident since its last gate and has not finished.
int has_rider_incident(const bike& b);
