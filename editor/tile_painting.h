// Tile painting: the Tilemap Edit stroke that paints the Tile slider's tile
// type along a segment, with fitting transitions at its edges.
//
// Least form: painting is not built yet and changes no tile.
#pragma once

// Paints the stroke from (x0, z0) to (x1, z1), radius in world units.
void paint_tiles(float x0, float z0, float x1, float z1, float radius);
