// GL ground renderers: every quad lies at z = -1, x running across the
// cell's tile columns from -1 to +1 and y along its tile rows (row 0 at -1).
#include "track/ground_gl.h"

#include "core/gl_extensions.h"
#include "core/shaders.h"
#include "track/decals.h"
#include "track/ground_lowdetail.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

namespace {

// A quad over the whole viewport whose texture coordinates are its corner
// positions, for the texture matrix of bind_low_detail_texture.
void draw_viewport_quad() {
    glBegin(GL_QUADS);
    glTexCoord2f(-1.0f, -1.0f);
    glVertex3f(-1.0f, -1.0f, -1.0f);
    glTexCoord2f(1.0f, -1.0f);
    glVertex3f(1.0f, -1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, -1.0f);
    glTexCoord2f(-1.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, -1.0f);
    glEnd();
}

// The cell's low-detail area under the current texture unit's matrix.
void bind_cell_low_detail(terrain& ground, int x, int z, int c) {
    // Tile coordinates double into sample coordinates: a cell at x = 8 with c = 4 covers samples
    // 16 to 24. The matrix mode is still GL_TEXTURE on return, so the caller has to switch it
    // back.
    glMatrixMode(GL_TEXTURE);
    bind_low_detail_texture(ground, 2 * x, 2 * z, 2 * c);
}

// Each texture unit has its own texture matrix, so this must run while the unit that was set up is
// still the active one.
void reset_texture_matrix() {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// An unlisted mode falls back to the colour texture. A result of 0 makes draw_block_decals skip
// the decal.
unsigned int decal_texture_for(const decal& d, int mode) {
    switch (mode) {
    case decal_normal_mode: return d.normal_texture;
    case decal_specular_mode: return d.specular_texture;
    default: return d.texture;
    }
}

struct point2 {
    float x, y;
};

void textured_vertex(float u, float v, point2 p) {
    glTexCoord2f(u, v);
    glVertex3f(p.x, p.y, -1.0f);
}

}  // namespace

// A size of 600 tries 2 pieces (300 each, too large), then 4 (150 each), so the decal is drawn as
// 4 x 4 quads. The negated comparison also sends a NaN size to 1.
int decal_pieces_per_side(float size) {
    if (large_quad_workaround != 1 || !(size > 256.0f)) return 1;
    int pieces = 2;
    // A size beyond any terrain would never end the doubling.
    while (size / static_cast<float>(pieces) > 256.0f && pieces < (1 << 16)) pieces *= 2;
    return pieces;
}

// Three passes build the cell: opaque tiles, blended decals, then the shading multiplied over
// both. The shading has to come last so that it darkens the decals along with the tiles.
void render_ground_block_gl(terrain& ground, int x, int z, int c) {
    // Tile width in viewport units: with c = 4 it is 0.5, and column 1 runs from -0.5 to 0.
    float d = 2.0f / static_cast<float>(c);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1.0f, 1.0f, 1.0f);
    // Kept apart from the id so that the first tile binds its texture even when that id is 0.
    bool bound_any = false;
    unsigned int bound = 0;
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j) {
            // Map rows are 1 << grid_order tiles long: at order 6, row 3 and column 5 give index
            // 197. Nothing is clamped here, so the cell must lie inside the map.
            int t = ground.tile_map[((z + i) << ground.grid_order) + x + j];
            unsigned int texture = ground.tile_textures[t];
            if (!bound_any || texture != bound) {
                glBindTexture(GL_TEXTURE_2D, texture);
                bound = texture;
                bound_any = true;
            }
            float x0 = -1.0f + static_cast<float>(j) * d, x1 = -1.0f + static_cast<float>(j + 1) * d;
            float y0 = -1.0f + static_cast<float>(i) * d, y1 = -1.0f + static_cast<float>(i + 1) * d;
            // Each tile shows the middle seven eighths of its texture.
            glBegin(GL_QUADS);
            textured_vertex(0.0625f, 0.0625f, {x0, y0});
            textured_vertex(0.9375f, 0.0625f, {x1, y0});
            textured_vertex(0.9375f, 0.9375f, {x1, y1});
            textured_vertex(0.0625f, 0.9375f, {x0, y1});
            glEnd();
        }
    ground.stat_decals += c * c;
    draw_block_decals(ground, x, z, c, decal_colour_mode);
    if (ground.shaders_on) return;  // the terrain shaders light the ground when it is drawn
    // 2 x source x destination: the half-intensity shading doubles back.
    glEnable(GL_BLEND);
    // Shading of 0.5 leaves a colour unchanged, 0.25 halves it, and higher values brighten it up
    // to the clamp at 1.
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glEnable(GL_TEXTURE_2D);
    bind_cell_low_detail(ground, x, z, c);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1.0f, 1.0f, 1.0f);
    draw_viewport_quad();
    reset_texture_matrix();
}

// The base normals fill the whole cell first, unblended, so every pixel holds a normal before the
// decals are blended in.
void render_ground_block_normals(terrain& ground, int x, int z, int c) {
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    bind_cell_low_detail(ground, x, z, c);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1.0f, 1.0f, 1.0f);
    draw_viewport_quad();
    reset_texture_matrix();

    // Switched on only after the base quad, so that the program applies to the decals alone.
    use_shader_program(terrain_normals_program);
    const gl_ext_function_table& gl = gl_ext_functions;
    bool units = has_multitexture && gl.glActiveTextureARB;
    if (units) {
        // Unit 1 carries the base normals under every decal texel.
        gl.glActiveTextureARB(GL_TEXTURE1_ARB);
        glEnable(GL_TEXTURE_2D);
        bind_cell_low_detail(ground, x, z, c);
        // draw_block_decals binds its textures on the active unit, so unit 0 must be selected
        // again first.
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
        glMatrixMode(GL_MODELVIEW);
    }
    draw_block_decals(ground, x, z, c, decal_normal_mode);
    if (units) {
        // The enable flag, binding and texture matrix all belong to unit 1, so they are undone
        // while it is active. Otherwise later drawing would still be textured by it.
        gl.glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        reset_texture_matrix();
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    use_shader_program(fixed_function_program);
}

void render_ground_block_specular(terrain& ground, int x, int z, int c) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // This constant colour remains wherever no decal lands; draw_block_decals sets white again
    // before it draws.
    glColor3f(0.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, -1.0f);
    glVertex3f(1.0f, -1.0f, -1.0f);
    glVertex3f(1.0f, 1.0f, -1.0f);
    glVertex3f(-1.0f, 1.0f, -1.0f);
    glEnd();
    draw_block_decals(ground, x, z, c, decal_specular_mode);
}

// Decals are blended in list order, so later ones cover earlier ones. Neighbours in the list that
// share a texture go into one glBegin batch.
void draw_block_decals(terrain& ground, int x, int z, int c, int mode) {
    if (!ground.decals.data) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    float x0w = static_cast<float>(2 * x) * ground.spacing, z0w = static_cast<float>(2 * z) * ground.spacing;
    float x1w = static_cast<float>(2 * (x + c)) * ground.spacing;
    float z1w = static_cast<float>(2 * (z + c)) * ground.spacing;
    const dyn_array<int>* list = query_decal_grid(ground, x0w, z0w, x1w, z1w);
    if (!list || list->count == 0) return;
    ground.stat_decals += list->count;
    // Scales world distance to a fraction of the cell, and 2 * k to viewport units. For a cell
    // from 100 to 200, k is 0.01 and x = 150 lands at 0. The cell is square, so z uses the same
    // factor.
    float k = 1.0f / (x1w - x0w);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor3f(1.0f, 1.0f, 1.0f);
    bool open = false;
    unsigned int bound = 0;
    for (int e = 0; e < list->count; ++e) {
        const decal& d = ground.decals.data[list->data[e]];
        unsigned int texture = decal_texture_for(d, mode);
        if (texture == 0) continue;
        // GL does not allow a texture to be bound between glBegin and glEnd, so a change of
        // texture first closes the open batch.
        if (!open || texture != bound) {
            if (open) glEnd();
            glBindTexture(GL_TEXTURE_2D, texture);
            bound = texture;
            glBegin(GL_QUADS);
            open = true;
        }
        point2 centre{(d.x - x0w) * 2 * k - 1, (d.z - z0w) * 2 * k - 1};
        float half_w = d.aspect * d.size / 2, half_h = d.size / 2;
        // Half-edge vectors of the rotated decal in viewport units: a along its width, b along its
        // height. At angle 0 they are (half_w * 2k, 0) and (0, half_h * 2k).
        point2 a{half_w * d.cos_angle * 2 * k, -half_w * d.sin_angle * 2 * k};
        point2 b{half_h * d.sin_angle * 2 * k, half_h * d.cos_angle * 2 * k};
        // The corner at u = v = 0. Adding 2a and 2b from there reaches the opposite corner, centre
        // + a + b.
        point2 origin{centre.x - a.x - b.x, centre.y - a.y - b.y};
        auto at = [&](float u, float v) {
            return point2{origin.x + 2 * a.x * u + 2 * b.x * v, origin.y + 2 * a.y * u + 2 * b.y * v};
        };
        int pieces = decal_pieces_per_side(d.size);
        float step = 1.0f / static_cast<float>(pieces);
        for (int i = 0; i < pieces; ++i)
            for (int j = 0; j < pieces; ++j) {
                // A piece's end and its neighbour's start come from the same product, so adjoining
                // pieces meet without a gap.
                float u0 = static_cast<float>(i) * step, u1 = static_cast<float>(i + 1) * step;
                float v0 = static_cast<float>(j) * step, v1 = static_cast<float>(j + 1) * step;
                textured_vertex(u0, v0, at(u0, v0));
                textured_vertex(u1, v0, at(u1, v0));
                textured_vertex(u1, v1, at(u1, v1));
                textured_vertex(u0, v1, at(u0, v1));
            }
    }
    // No batch is open when every decal in the list lacked a texture for this mode.
    if (open) glEnd();
}
