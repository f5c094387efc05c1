// Smooth circular brushes that raise, lower and pile the ground during a
// race, and the per-frame upkeep that lets the level-of-detail errors and
// the low-detail textures catch up with such edits.
#pragma once

struct terrain;

// Adds height x w to every sample of the brush's footprint, w fading from 1
// at (x, z) to 0 at the world radius. Returns the sum of the amounts added,
// counting samples off the field or refused by the edit lock as well.
float raise_terrain(terrain& ground, float x, float z, float radius, float height);
// Spreads amount over the footprint in proportion to w, so that the added
// heights sum to amount (to amount x w when the weights sum below 1).
void add_terrain_volume(terrain& ground, float x, float z, float radius, float amount);

// One frame's share of the deferred terrain work.
void update_terrain(terrain& ground);
// All of it at once; the ring textures are placed anew afterwards.
void update_terrain_full(terrain& ground);
