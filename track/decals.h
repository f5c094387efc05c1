// The decal grid: an 8 x 8 grid over the terrain whose cells list, sorted
// ascending, the decals whose bounding rectangle touches them, so the ground
// texture renderers find the decals under a piece of ground in drawing
// order. Changing a decal also flags the ground textures under it.
#pragma once

#include "core/memory.h"

struct decal;
struct terrain;

// Half extents in world x and z of the decal's bounding rectangle.
void get_decal_half_extents(const decal& d, float& ex, float& ez);
// Places a decal: centre, rotation (with its sine and cosine), size and aspect.
void set_decal_placement(decal& d, float x, float z, float angle, float size, float aspect);
// The grid column or row of a world coordinate; outside the terrain the
// border cells.
int decal_grid_cell(const terrain& ground, float coordinate);

// Stamps the ground textures under decal `index`'s bounding rectangle.
void mark_decal_dirty(terrain& ground, int index);
// Flags the ground under the decal and lists it in every cell it touches.
void insert_decal_into_grid(terrain& ground, int index);
// Flags the ground under the decal and takes it out of every cell it
// touches; the decal must still be where it was inserted.
void remove_decal_from_grid(terrain& ground, int index);
// Adds delta to every listed index >= first (after inserting into or
// erasing from the middle of decals).
void renumber_decal_grid(terrain& ground, int first, int delta);
// Empties the grid and inserts every decal in order.
void rebuild_decal_grid(terrain& ground);
// Sorted, duplicate-free indices of the decals listed in the cells the world
// rectangle touches. Owned by the terrain: valid until the next query or
// grid change.
const dyn_array<int>* query_decal_grid(terrain& ground, float x0, float z0, float x1, float z1);
