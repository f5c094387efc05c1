// The GL ground renderers of render methods 2 and 3: a ground texture's
// tiles side by side, its decals blended over them and the low-detail
// shading multiplied in, drawn into the viewport that
// begin_ground_block_render has prepared; with the terrain shaders on also
// its normal and specular textures.
#pragma once

struct terrain;

// What draw_block_decals draws: each decal's colour, normal or specular
// texture.
enum decal_draw_mode : int {
    decal_colour_mode = 0,
    decal_normal_mode = 1,
    decal_specular_mode = 2,
};

// The cell whose tiles start at (x, z), c tiles per side.
void render_ground_block_gl(terrain& ground, int x, int z, int c);
void render_ground_block_normals(terrain& ground, int x, int z, int c);
void render_ground_block_specular(terrain& ground, int x, int z, int c);
void draw_block_decals(terrain& ground, int x, int z, int c, int mode);

// Pieces per side in which a decal of this size is drawn: 1, or with the
// large quad workaround on and size above 256 the smallest power of two of
// at least 2 with size / pieces <= 256.
int decal_pieces_per_side(float size);
