// Tile painting with fitting transitions.
#include "editor/tile_painting.h"

#include "editor/editor_state.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Terrain type of each corner, in the order of the mask bits 8, 4, 2, 1.
using tile_corners = std::array<int, 4>;
constexpr int corner_bits[4] = {8, 4, 2, 1};

// For example 0x020108 has A = 1, B = 2 and only bit 8 set, which gives the corners {1, 2, 2, 2}.
tile_corners decode_corners(int code) {
    // A corner whose bit is set shows type A (bits 8-15), the others type B.
    const int a = (code >> 8) & 0xff;
    const int b = (code >> 16) & 0xff;
    tile_corners corners{};
    for (int k = 0; k < 4; ++k) corners[k] = (code & corner_bits[k]) ? a : b;
    return corners;
}

int tile_side(const terrain& ground) { return 1 << ground.grid_order; }

void write_tile(terrain& ground, int tx, int tz, int type) {
    const int side = tile_side(ground);
    // Writes outside the map or on a locked terrain are dropped silently, so callers may pass
    // neighbours beyond the edge.
    if (ground.edit_lock || tx < 0 || tz < 0 || tx >= side || tz >= side) return;
    ground.tile_map[tz * side + tx] = static_cast<unsigned char>(type);
    ground.modified_flags = 7;
}

}  // namespace

void check_tile_edges(terrain& ground, int tx, int tz, int t, int mask) {
    const int side = tile_side(ground);
    // Clamped for the lookup only. The write below gets the original tx and tz, so a tile off the
    // map changes nothing.
    const int cx = std::clamp(tx, 0, side - 1);
    const int cz = std::clamp(tz, 0, side - 1);
    const tile_corners have = decode_corners(ground.tile_transitions[ground.tile_map[cz * side + cx]]);
    tile_corners want = have;
    bool done = true;
    for (int k = 0; k < 4; ++k) {
        if (!(mask & corner_bits[k])) continue;
        // Corners outside the mask keep their type. A tile of type 2 throughout, with mask 3 and t
        // = 5, wants {2, 2, 5, 5}.
        done = done && have[k] == t;
        want[k] = t;
    }
    // A tile that already fits is left alone, which also keeps the variant it shows.
    if (done) return;
    for (int type = 0; type < ground.tile_count; ++type) {
        // Compares decoded corners, not codes, since different codes can show the same corners.
        // The first match is written; without one the tile stays as it is.
        if (decode_corners(ground.tile_transitions[type]) == want) {
            write_tile(ground, tx, tz, type);
            return;
        }
    }
}

void paint_tiles(float x0, float z0, float x1, float z1, float radius) {
    terrain* ground = editor_terrain;
    if (!ground || !ground->tile_map || ground->tile_count <= 0) return;
    const int t = std::clamp(static_cast<int>(std::lround(panel_tile.value)), 0, ground->tile_count - 1);
    const float dx = x1 - x0, dz = z1 - z0;
    const float length2 = dx * dx + dz * dz;
    const float spacing = ground->spacing;
    const int last = ground->grid_size - 2;
    // Clamps while the value is still a float, so a stroke far off the map can't overflow the
    // conversion to int.
    auto bound = [&](float v) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(last))); };
    const int column_from = bound(std::floor((std::fmin(x0, x1) - radius) / spacing));
    const int column_to = bound(std::ceil((std::fmax(x0, x1) + radius) / spacing));
    const int row_from = bound(std::floor((std::fmin(z0, z1) - radius) / spacing));
    const int row_to = bound(std::ceil((std::fmax(z0, z1) + radius) / spacing));
    mark_terrain_dirty_clamped(*ground, column_from, row_from, column_to, row_to);

    // Tile types with the same transition code as t are interchangeable, and one is drawn at
    // random for each tile. The list holds at least t itself.
    int variants[256];
    int variant_count = 0;
    for (int type = 0; type < ground->tile_count; ++type)
        if (ground->tile_transitions[type] == ground->tile_transitions[t]) variants[variant_count++] = type;

    struct neighbour {
        int dx, dz, mask;
    };
    // Each mask names the neighbour's corners that touch the painted tile. The one at (-1, -1)
    // touches it with its higher x, higher z corner, bit 1; the one at (0, -1) with both higher z
    // corners, 2 + 1 = 3.
    static constexpr neighbour neighbours[8] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                                                {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
    // Up to the box's last sample inclusive: the last tile's centre is the
    // last sample a bound may name, and the tiles along that edge must paint.
    for (int z = row_from | 1; z <= row_to; z += 2) {
        // A tile spans two samples and its centre is the odd one, so the start is rounded up to
        // odd: column 4 becomes 5, the centre of tile 2.
        for (int x = column_from | 1; x <= column_to; x += 2) {
            const float px = x * spacing, pz = z * spacing;
            const float along = dx * (px - x0) + dz * (pz - z0);
            float ex, ez;
            // The projection isn't divided by the length, so it runs from 0 to length2 along the
            // stroke. A stroke of no length lands here with 0 >= 0 and avoids the division below.
            if (along >= length2) {
                ex = px - x1;
                ez = pz - z1;
            } else if (along > 0) {
                ex = px - (x0 + dx * along / length2);
                ez = pz - (z0 + dz * along / length2);
            } else {
                ex = px - x0;
                ez = pz - z0;
            }
            if (std::sqrt(ex * ex + ez * ez) > radius) continue;
            const int tx = x / 2, tz = z / 2;
            const int type = variant_count > 1 ? variants[std::rand() % variant_count] : t;
            write_tile(*ground, tx, tz, type);
            // Runs after each write; a neighbour that the stroke itself covers later gets painted
            // over in its turn.
            for (const neighbour& n : neighbours) check_tile_edges(*ground, tx + n.dx, tz + n.dz, t, n.mask);
        }
    }
}
