// Terrain mesh drawing: level-of-detail selection, the fan walk and the
// ground texture binder.
#include "track/terrain_mesh.h"

#include "core/gl_extensions.h"
#include "core/shaders.h"
#include "kevo/kevo.h"
#include "track/globals.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Fan directions in half widths from the centre; odd ones are corners.
constexpr int fan_dx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// Even directions double as the offset to the neighbour across that edge, which build_node_fan
// tests before it emits the midpoint.
constexpr int fan_dz[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Children in drawing order by the camera's quadrant: the first on the
// camera's side, the last diagonally away.
constexpr int child_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// Turns the partial fans, laid out for camera quadrant 0, to the actual quadrant. The steps are
// even so that corners stay corners: quadrant 1 adds 6, which takes direction 0, the -z edge, to
// 6, the +x edge.
constexpr int base_direction[4] = {0, 6, 2, 4};
// Partial fans by split mask: first direction and vertex count.
constexpr int partial_start[16] = {0, 2, 0, 2, 0, 4, 0, 4, 6, 0, 0, 2, 6, 6, 0, 0};
// Bit k of the mask is the k-th child in drawing order, not child k. Mask 1 starts at 2 and takes
// 7 directions, 2 to 7 and then 0, which covers the three quadrants other than the one at corner
// 1. The zero counts belong to masks that draw_terrain_node handles in its switch.
constexpr int partial_count[16] = {0, 7, 0, 5, 0, 5, 0, 3, 7, 0, 5, 3, 5, 3, 3, 0};

// Starting on a corner and coming back to it closes the fan. A midpoint would not do, because
// build_node_fan may leave it out.
constexpr int full_fan_start = 1;
constexpr int full_fan_count = 9;
// The texture level that stands for the fixed block textures; smaller values name a ring level.
constexpr int block_texture_level = 6;

// The centre plus the nine rim vertices of a full fan.
constexpr int fan_capacity = 10;
float fan_vertices[fan_capacity * 3];
float fan_coords[fan_capacity * 2];
unsigned char fan_colours[fan_capacity * 4];
// The triangle list of the fans drawn since the last texture change.
constexpr int batch_vertex_capacity = 3 * 8 * 1024;
// A full fan makes 8 triangles, or 24 vertices, so 1024 full fans fit. draw_terrain hands these
// addresses to OpenGL once a frame, so they must not move.
float batch_vertices[batch_vertex_capacity * 3];
float batch_coords[batch_vertex_capacity * 2];
int batch_vertex_count = 0;

// What bind_node_ground_texture bound last, so that successive fans with one texture skip the bind
// and share a batch.
unsigned int last_bound_texture = 0;
int last_bound_level = -1;
bool crack_reported = false;

// Coordinates off the level would land on another node's slot, so code that looks at neighbours
// asks outside_level first.
int node_index(int d, int x, int z) {
    return lod_level_offset[d] + (z << d) + x;
}

// Measured in samples. With a grid size of 4097 the root gives 4096 >> 1 = 2048 and level 11 gives
// 1.
int half_width(const terrain& ground, int d) {
    return (ground.grid_size - 1) >> (d + 1);
}

bool node_split(const terrain& ground, int d, int x, int z) {
    return test_bitmap_bit(ground.lod_split_bits, static_cast<std::size_t>(node_index(d, x, z)));
}

void set_node_split(terrain& ground, int d, int x, int z) {
    set_bitmap_bit(ground.lod_split_bits, static_cast<std::size_t>(node_index(d, x, z)));
}

bool outside_level(int d, int x, int z) {
    int nodes = 1 << d;
    return x < 0 || z < 0 || x >= nodes || z >= nodes;
}

// Split bits of the fixed windows around the camera: on every level a
// 4 x 4 block of nodes, widened where the finer window's edge meets it so
// that neighbouring levels never differ by more than one.
void force_camera_windows(terrain& ground) {
    const int n = ground.grid_order;
    // The -1 can never equal an even 2 * x0, so the finest window is not widened.
    int previous[4] = {-1, -1, -1, -1};  // xs, zs, xe, ze of the finer level
    for (int level = n; level >= 1; --level) {
        int nodes = 1 << level;
        int x0 = ring_window_origin(n, n - level, ground.camera_cell_x);
        int z0 = ring_window_origin(n, n - level, ground.camera_cell_z);
        // Where the finer window starts flush with this one, the side moves out by one node. With
        // a finer start of 8 and x0 = 4, 2 * 4 equals 8 and xs becomes 3. The limits 0 and nodes
        // keep the bits inside the level.
        int xs = std::max(2 * x0 == previous[0] ? x0 - 1 : x0, 0);
        int zs = std::max(2 * z0 == previous[1] ? z0 - 1 : z0, 0);
        int xe = std::min(2 * (x0 + 4) == previous[2] ? x0 + 5 : x0 + 4, nodes);
        int ze = std::min(2 * (z0 + 4) == previous[3] ? z0 + 5 : z0 + 4, nodes);
        for (int z = zs; z < ze; ++z)
            for (int x = xs; x < xe; ++x) set_node_split(ground, level, x, z);
        previous[0] = xs;
        previous[1] = zs;
        previous[2] = xe;
        previous[3] = ze;
    }
}

// Marks nodes from the root down while the eye is horizontally nearer to the node's centre than
// its split distance. Both sides are squared, so no root is taken. The walk stops at the first
// node that fails, so a deeper node is marked here only below a marked parent.
void select_terrain_lod(terrain& ground, int d, int x, int z) {
    int f = half_width(ground, d);
    float dx = static_cast<float>((2 * x + 1) * f) * ground.spacing - ground.eye[0];
    float dz = static_cast<float>((2 * z + 1) * f) * ground.spacing - ground.eye[2];
    if (!(ground.lod_errors[node_index(d, x, z)] > dx * dx + dz * dz)) return;
    set_node_split(ground, d, x, z);
    if (d >= ground.grid_order) return;
    select_terrain_lod(ground, d + 1, 2 * x, 2 * z);
    select_terrain_lod(ground, d + 1, 2 * x + 1, 2 * z);
    select_terrain_lod(ground, d + 1, 2 * x, 2 * z + 1);
    select_terrain_lod(ground, d + 1, 2 * x + 1, 2 * z + 1);
}

// The ring texture cell of ring level t that holds a node of level d at
// or below that cell's size, as [row][column] within the 4 x 4 window.
struct ring_cell {
    bool inside;
    int row;
    int column;
};

// Needs t >= grid_order - d, since only the node's first finest-level node is tested. The & 3
// keeps row and column in 0..3 even for a node outside the window, so they mean something only
// when inside is true.
ring_cell find_ring_cell(const terrain& ground, int d, int x, int z, int t) {
    const int n = ground.grid_order;
    int fx = x << (n - d), fz = z << (n - d);  // first finest-level node
    int wx0 = ring_window_origin(n, t, ground.camera_cell_x);
    int wz0 = ring_window_origin(n, t, ground.camera_cell_z);
    bool inside = fx >= wx0 << t && fx < (wx0 + terrain_ring_side) << t && fz >= wz0 << t &&
                  fz < (wz0 + terrain_ring_side) << t;
    return {inside, ((fz >> t) - wz0) & 3, ((fx >> t) - wx0) & 3};
}

// Tries the ring levels from fine to coarse, beginning no finer than the level whose cell is as
// wide as the node, as a smaller cell could not cover the fan. Order 11 and depth 9 give level 2,
// a cell of 4 finest nodes.
int node_texture_level(const terrain& ground, int d, int x, int z) {
    int t = std::max({ground.grid_order - d, terrain_first_ring_level, 0});
    for (; t < terrain_ring_levels; ++t) {
        if (!ring_level_in_use(ground.grid_order, t)) continue;
        ring_cell cell = find_ring_cell(ground, d, x, z, t);
        if (cell.inside && ground.ring_texture_ready[t][cell.row][cell.column] == 1) return t;
    }
    return block_texture_level;
}

void flush_fan_batch();

void bind_node_ground_texture(const terrain& ground, int d, int x, int z, int t) {
    const int n = ground.grid_order;
    unsigned int colour, normal, specular;
    // The cell's inside flag is not looked at again: t comes from node_texture_level, which
    // returns a ring level only for a ready cell that holds the node.
    if (t < block_texture_level) {
        ring_cell cell = find_ring_cell(ground, d, x, z, t);
        colour = ground.ring_textures[t][cell.row][cell.column];
        normal = ground.ring_normal_textures[t][cell.row][cell.column];
        specular = ground.ring_specular_textures[t][cell.row][cell.column];
    } else {
        // A block is 64 finest nodes wide. With order 11, depth 7 and x = 9 the first finest node
        // is 9 << 4 = 144, which lies in block column 2.
        int block = ((z << (n - d)) >> 6) * ground_blocks_per_side(n) + ((x << (n - d)) >> 6);
        colour = ground.block_textures[block];
        normal = ground.block_normal_textures[block];
        specular = ground.block_specular_textures[block];
    }
    if (colour == last_bound_texture && t == last_bound_level) return;
    // Fans waiting in the batch belong to the old texture and must be drawn before the bind
    // replaces it.
    flush_fan_batch();
    last_bound_texture = colour;
    last_bound_level = t;
    glBindTexture(GL_TEXTURE_2D, colour);
    if (ground.shaders_on) {
        const gl_ext_function_table& gl = gl_ext_functions;
        gl.glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, normal);
        gl.glActiveTextureARB(GL_TEXTURE2_ARB);
        glBindTexture(GL_TEXTURE_2D, specular);
        // The colour bind above works on the active unit, so unit 0 has to be active again for the
        // next fan.
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
}

// Fills the fan buffers: the centre, then the corners and those edge
// midpoints whose neighbour across the edge is split or off the field.
// Returns the vertices written, the centre included.
int build_node_fan(terrain& ground, int d, int x, int z, int start, int count, int t) {
    const int f = half_width(ground, d);
    // Texture cell width in samples; a block is narrower on a small field.
    const int cells = t < block_texture_level ? 2 << t : 2 * ground_block_tiles(ground.grid_order);
    const float inverse_cells = 1.0f / static_cast<float>(cells);
    const int centre_column = (2 * x + 1) * f, centre_row = (2 * z + 1) * f;
    // Rounds the centre, not each vertex, down to the cell's start, so that the far edge gets
    // coordinate 1 instead of falling back to 0. With cells = 8 and centre column 12, c0 is 8 and
    // columns 8, 12 and 16 map to 0, 0.5 and 1. The mask needs cells to be a power of two.
    const int c0 = centre_column & ~(cells - 1), r0 = centre_row & ~(cells - 1);
    int emitted = 0;
    auto emit = [&](int dx, int dz) {
        int column = (2 * x + 1 + dx) * f, row = (2 * z + 1 + dz) * f;
        float* v = fan_vertices + 3 * emitted;
        v[0] = static_cast<float>(column) * ground.spacing;
        v[1] = ground.heights[row * ground.grid_size + column];
        v[2] = static_cast<float>(row) * ground.spacing;
        float* c = fan_coords + 2 * emitted;
        c[0] = static_cast<float>(column - c0) * inverse_cells;
        c[1] = static_cast<float>(row - r0) * inverse_cells;
        ++emitted;
    };
    emit(0, 0);
    for (int i = 0; i < count; ++i) {
        int k = (start + i) & 7;
        int dx = fan_dx[k], dz = fan_dz[k];
        // An unsplit neighbour has no vertex in the middle of the shared edge, so one here would
        // open a crack. Partial fans count on the midpoints beside a split child being emitted,
        // which holds while neighbours differ by at most one level.
        if ((k & 1) == 0 && !outside_level(d, x + dx, z + dz) && !node_split(ground, d, x + dx, z + dz)) continue;
        emit(dx, dz);
    }
    // Counts the rim vertices, which is one more than the fan's triangles.
    ground.stat_ground_polygons += emitted - 1;
    return emitted;
}

void draw_node_fan_immediate(terrain& ground, int d, int x, int z, int start, int count, int t) {
    if (count < 1) return;
    glColor4ub(255, 255, 255, 255);
    int emitted = build_node_fan(ground, d, x, z, start, count, t);
    glBegin(GL_TRIANGLE_FAN);
    for (int i = 0; i < emitted; ++i) {
        glTexCoord2fv(fan_coords + 2 * i);
        glVertex3fv(fan_vertices + 3 * i);
    }
    glEnd();
}

// Consecutive fans of one texture go to the driver as one triangle list:
// a draw call per fan costs more than the fan itself. The fan (c, v1 .. vk)
// becomes the triangles (c, vi, vi+1) in order, which cover the same pixels.
void flush_fan_batch() {
    if (batch_vertex_count == 0) return;
    glDrawArrays(GL_TRIANGLES, 0, batch_vertex_count);
    // glDrawArrays has read the client arrays by the time it returns, so the buffers can be
    // refilled at once.
    batch_vertex_count = 0;
}

void draw_node_fan_arrays(terrain& ground, int d, int x, int z, int start, int count, int t) {
    if (count < 1) return;
    int emitted = build_node_fan(ground, d, x, z, start, count, t);
    if (emitted < 3) return;
    // Room is made for the whole fan beforehand, since copy_vertex does not test the capacity.
    if (batch_vertex_count + 3 * (emitted - 2) > batch_vertex_capacity) flush_fan_batch();
    auto copy_vertex = [](int i) {
        std::memcpy(batch_vertices + 3 * batch_vertex_count, fan_vertices + 3 * i, 3 * sizeof(float));
        std::memcpy(batch_coords + 2 * batch_vertex_count, fan_coords + 2 * i, 2 * sizeof(float));
        ++batch_vertex_count;
    };
    for (int i = 1; i + 1 < emitted; ++i) {
        copy_vertex(0);
        copy_vertex(i);
        copy_vertex(i + 1);
    }
}

void draw_fan(terrain& ground, int d, int x, int z, int start, int count, int t) {
    // Has to come before the fan is built: a texture change flushes the batch, which the new fan
    // must not join.
    bind_node_ground_texture(ground, d, x, z, t);
    if (no_vertex_arrays)
        draw_node_fan_immediate(ground, d, x, z, start & 7, count, t);
    else
        draw_node_fan_arrays(ground, d, x, z, start & 7, count, t);
}

// The node's corner furthest along the view direction lies behind the
// plane through the eye.
bool node_behind_camera(const terrain& ground, int d, int x, int z) {
    int f = half_width(ground, d);
    const int octant = ground.view_octant;
    float corner[3] = {
        static_cast<float>(((octant & 1) ? 2 * x + 2 : 2 * x) * f) * ground.spacing,
        (octant & 2) ? ground.max_height : ground.min_height,
        static_cast<float>(((octant & 4) ? 2 * z + 2 : 2 * z) * f) * ground.spacing,
    };
    float dot = 0.0f;
    for (int i = 0; i < 3; ++i) dot += (corner[i] - ground.eye[i]) * ground.view_direction[i];
    return dot < 0.0f;
}

// Covers the node's square from far to near. Quadrants with a split child recurse, and the others
// are drawn as parts of this node's own fan. A node behind the eye drops its whole subtree.
void draw_terrain_node(terrain& ground, int d, int x, int z) {
    if (node_behind_camera(ground, d, x, z)) return;
    const int t = node_texture_level(ground, d, x, z);
    if (d == ground.grid_order) {
        draw_fan(ground, d, x, z, full_fan_start, full_fan_count, t);
        return;
    }
    const int f = half_width(ground, d);
    // The camera's quadrant around the node's centre, both measured in samples: bit 0 is the +x
    // side, bit 1 the +z side.
    const int q = (ground.camera_cell_x >= (2 * x + 1) * f ? 1 : 0) | (ground.camera_cell_z >= (2 * z + 1) * f ? 2 : 0);
    const int* order = child_order[q];
    const int base = base_direction[q];
    auto child = [&](int k) {
        int c = order[k];
        draw_terrain_node(ground, d + 1, 2 * x + (c & 1), 2 * z + (c >> 1));
    };
    auto fan = [&](int start, int count) { draw_fan(ground, d, x, z, base + start, count, t); };
    int w = 0;
    for (int k = 0; k < 4; ++k) {
        int c = order[k];
        if (node_split(ground, d + 1, 2 * x + (c & 1), 2 * z + (c >> 1))) w |= 1 << k;
    }
    switch (w) {
    case 0:
        draw_fan(ground, d, x, z, full_fan_start, full_fan_count, t);
        return;
    case 15:
        for (int k = 3; k >= 0; --k) child(k);
        return;
    // The split child lies to one side, so the fan is cut at corner 3, before turning by base: the
    // far part goes before the child and the near part after it. Mask 4 mirrors this with the cut
    // at corner 7.
    case 2:
        fan(3, 4);
        child(1);
        fan(0, 4);
        return;
    case 4:
        fan(4, 4);
        child(2);
        fan(7, 4);
        return;
    case 6:
        fan(4, 3);
        child(1);
        child(2);
        fan(0, 3);
        return;
    // Only the nearest and the furthest child are split, which leaves two separate quadrants that
    // no single fan can cover.
    case 9:
        child(3);
        fan(6, 3);
        fan(2, 3);
        child(0);
        return;
    default:
        break;
    }
    // With the furthest child split, the fan holds nearer quadrants and follows the children
    // behind it. Otherwise the fan holds the furthest quadrant and goes first.
    if (w & 8) {
        child(3);
        if (w & 4) child(2);
        if (w & 2) child(1);
        fan(partial_start[w], partial_count[w]);
    } else {
        fan(partial_start[w], partial_count[w]);
        if (w & 4) child(2);
        if (w & 2) child(1);
    }
    if (w & 1) child(0);
}

}  // namespace

void draw_terrain(terrain& ground) {
    const int n = ground.grid_order;
    // The last frame ended with texture 0 bound, so the remembered binding no longer holds and the
    // first fan must bind again.
    last_bound_texture = 0;
    last_bound_level = -1;
    if (!no_vertex_arrays) {
        batch_vertex_count = 0;
        glVertexPointer(3, GL_FLOAT, 0, batch_vertices);
        glTexCoordPointer(2, GL_FLOAT, 0, batch_coords);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, fan_colours);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4ub(255, 255, 255, 255);
    }
    // The camera cells must be set before the windows are forced and the ring textures chosen, as
    // both read them.
    ground.camera_cell_x = camera_cell_of(ground.eye[0] / ground.spacing);
    ground.camera_cell_z = camera_cell_of(ground.eye[2] / ground.spacing);
    ground.stat_ground_polygons = 0;
    ground.view_octant = (ground.view_direction[0] > 0.0f ? 1 : 0) | (ground.view_direction[1] > 0.0f ? 2 : 0) |
                         (ground.view_direction[2] > 0.0f ? 4 : 0);

    // Every node coarser than a block is always split, and so is the first
    // block-sized one.
    std::memset(ground.lod_split_bits, 0, bitmap_bytes(static_cast<std::size_t>(terrain_node_count(n))));
    int always = lod_level_offset[std::max(n - 5, 0)] + 1;
    for (int k = 0; k < always; ++k) set_bitmap_bit(ground.lod_split_bits, static_cast<std::size_t>(k));
    force_camera_windows(ground);
    select_terrain_lod(ground, 0, 0, 0);

    const gl_ext_function_table& gl = gl_ext_functions;
    glDisable(GL_BLEND);
    if (ground.shaders_on) {
        use_shader_program(terrain_program);
        gl.glActiveTextureARB(GL_TEXTURE1_ARB);
        glEnable(GL_TEXTURE_2D);
        gl.glActiveTextureARB(GL_TEXTURE2_ARB);
        glEnable(GL_TEXTURE_2D);
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    draw_terrain_node(ground, 0, 0, 0);
    // The last texture's fans are still waiting, and they need the program and textures that are
    // switched off below.
    if (!no_vertex_arrays) flush_fan_batch();

    if (ground.shaders_on) {
        use_shader_program(fixed_function_program);
        gl.glActiveTextureARB(GL_TEXTURE2_ARB);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        gl.glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    if (!no_vertex_arrays) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
    }
    // Goes back to 1 instead of overflowing, so a wrap never yields 0.
    ground.frame_stamp = ground.frame_stamp == INT_MAX ? 1 : ground.frame_stamp + 1;
}

// Reads the split bits that the last draw_terrain left behind.
void check_terrain_cracks(const terrain& ground, int d, int x, int z) {
    if (d >= ground.grid_order || crack_reported) return;
    if (node_split(ground, d, x, z)) {
        check_terrain_cracks(ground, d + 1, 2 * x, 2 * z);
        check_terrain_cracks(ground, d + 1, 2 * x + 1, 2 * z);
        check_terrain_cracks(ground, d + 1, 2 * x, 2 * z + 1);
        check_terrain_cracks(ground, d + 1, 2 * x + 1, 2 * z + 1);
        return;
    }
    // The finer nodes along this node's border, starting above its first
    // child and going round.
    constexpr int around_x[8] = {0, 1, 2, 2, 1, 0, -1, -1};
    constexpr int around_z[8] = {-1, -1, 0, 1, 2, 2, 1, 0};
    for (int k = 0; k < 8; ++k) {
        int nx = 2 * x + around_x[k], nz = 2 * z + around_z[k];
        // A split finer node has a corner in the middle of this node's edge, where the coarser
        // side has no vertex. The range test comes first because node_split does not check its
        // coordinates.
        if (outside_level(d + 1, nx, nz) || !node_split(ground, d + 1, nx, nz)) continue;
        kevo_log("Found a crack!\n");
        // Also ends the walk, since the calls still pending return at once.
        crack_reported = true;
        return;
    }
}
