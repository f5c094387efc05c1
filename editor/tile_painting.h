// Tile painting: the Tilemap Edit stroke that paints the Tile slider's tile
// type along a segment, with fitting transitions at its edges.
#pragma once

struct terrain;

// Paints the stroke from (x0, z0) to (x1, z1), radius in world units, on
// the editor's terrain.
void paint_tiles(float x0, float z0, float x1, float z1, float radius);
// Makes the corners of tile (tx, tz) named by mask show terrain type t, when
// a tile type with the resulting corners exists. Corner bits: 8 lower x and
// lower z, 4 higher x and lower z, 2 lower x and higher z, 1 both higher.
void check_tile_edges(terrain& ground, int tx, int tz, int t, int mask);
