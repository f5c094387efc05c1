// The in-memory test terrain.
#include "support/small_terrain.h"

// Fills a terrain record with square arrays that the fixture's vectors own, while the record holds
// plain pointers into them. Order 2 gives 9 samples a side, 81 in all, and a size of 8 spacings.
// Each vector gets its final length before its address is stored; resizing one later could leave
// the record pointing at freed memory.
small_terrain::small_terrain(int order, float spacing, const std::function<float(int, int)>& height)
    : record(std::make_unique<terrain>()) {
    terrain& g = *record;
    int n = (2 << order) + 1;
    std::size_t samples = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    heights.resize(samples);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) heights[row * n + column] = height(column, row);
    std::size_t nodes = static_cast<std::size_t>(terrain_node_count(order));
    lod_a.assign(nodes, -1.0f);
    lod_b.assign(nodes, -1.0f);
    shading.assign(3 * samples, 0);
    normal_light_map.assign(3 * samples, 0);
    shadows.assign(samples, 0);
    shading_bits.assign(bitmap_bytes(samples), 0);
    normal_bits.assign(bitmap_bytes(samples), 0);
    // Orders up to 6 have a single block; above that the count a side doubles with each order, so
    // order 8 has 4 x 4 stamps.
    int blocks = order >= 6 ? 1 << (order - 6) : 1;
    block_stamps.assign(static_cast<std::size_t>(blocks) * blocks, 0);
    g.grid_order = order;
    g.grid_size = n;
    g.spacing = spacing;
    g.double_spacing = 2 * spacing;
    g.size = spacing * static_cast<float>(2 << order);
    g.detail_scale = 1.0f;
    g.heights = heights.data();
    g.lod_errors = lod_a.data();
    g.lod_errors_next = lod_b.data();
    g.shading = shading.data();
    g.normal_light_map = normal_light_map.data();
    g.shadows = shadows.data();
    g.shading_dirty_bits = shading_bits.data();
    g.normal_dirty_bits = normal_bits.data();
    g.block_dirty_stamps = block_stamps.data();
    g.height_generation = 1;
    g.lod_generation = 0;
    g.lod_level = order;
}

// The vectors free themselves, but the decal lists are released here, while the record still
// exists.
small_terrain::~small_terrain() {
    terrain& g = *record;
    for (auto& row : g.decal_grid)
        for (auto& cell : row) cell.release();
    g.decal_query_a.release();
    g.decal_query_b.release();
    g.decals.release();
}
