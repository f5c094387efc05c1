// Camera helpers: a smoothed ground height that keeps moving cameras above
// the terrain.
#pragma once

struct terrain;

// The weighted mean of the height samples within radius r of (x, z), with
// a one-sample fall-off beyond it.
float average_terrain_height_near(const terrain& ground, float x, float z, float r);
