// The quadtree's split distances: one squared horizontal distance per node
// inside which the mesh must split it, brought up to date with the heights by
// a resumable pass that runs on a work budget.
#pragma once

struct terrain;

// Runs (or continues) the error pass within budget work units. Returns 1
// when lod_errors matches height_generation on return, 0 when the budget ran
// out inside a pass; the next call resumes where this one stopped.
int update_terrain_lod_errors(terrain& ground, int budget);
