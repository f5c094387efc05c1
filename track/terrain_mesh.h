// The ground of the loaded track drawn as a crack-free restricted quadtree
// of triangle fans, each fan textured with a camera-following ring texture
// where one is ready, else with its fixed block texture.
#pragma once

struct terrain;

// Draws the ground for the camera in eye and view_direction; the caller
// has set the projection and model-view matrices. Counts the fan vertices
// in stat_ground_polygons and advances frame_stamp.
void draw_terrain(terrain& ground);

// Diagnostic walk of the split bits from node (d, x, z): logs
// "Found a crack!" once per run where an unsplit node borders a split one
// two levels finer.
void check_terrain_cracks(const terrain& ground, int d, int x, int z);
