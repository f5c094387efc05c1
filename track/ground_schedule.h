// The per-frame schedule of the ground textures: every block never rendered
// at once, the ring windows moved with the camera, then at most one ring
// cell or block re-rendered, entering cells first, otherwise the oldest
// dirty texture.
#pragma once

struct terrain;

// The renderer name of an old integrated adapter whose driver draws large
// textured quads wrongly.
extern const char* const large_quad_renderer;

// The colour, normal and specular textures of one ground cell (the last two
// 0 without shaders).
struct ground_texture_set {
    unsigned int colour;
    unsigned int normal;
    unsigned int specular;
};

// Renders a texture set of the cell whose tiles start at (x, z), c per side.
using ground_set_renderer = void (*)(terrain& ground, const ground_texture_set& set, int x, int z, int c);

// By the render method: the software compositor, or the GL renderers, with
// the normal and specular textures when the shaders are on.
void render_ground_texture_set(terrain& ground, const ground_texture_set& set, int x, int z, int c);

// Once per drawn scene, before the terrain is drawn.
void update_terrain_textures(terrain& ground);
// The same schedule with its own renderer.
void update_terrain_textures(terrain& ground, ground_set_renderer render);
