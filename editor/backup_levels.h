// The backup heights of the last undo checkpoint as seen on a coarser grid
// level: level L splits the field into square cells of 2^(n - L) samples
// (level n is the grid itself), each cell into two triangles along one of
// its diagonals, alternating like a checkerboard. Snap, Smudge and the
// gradient tools read the ground this way.
#pragma once

struct terrain;

// At sample (column, row), on level `level`.
float get_level_height_at_cell(const terrain& ground, int level, int column, int row);
// At world (x, z), on level `level`.
float get_level_height_at_point(const terrain& ground, int level, float x, float z);
