// A terrain record built in memory for tests: an N x N height field of order
// n with its per-sample and per-node arrays owned by the fixture, the rest of
// the record in its empty state.
#pragma once

#include "track/terrain.h"

#include <functional>
#include <memory>
#include <vector>

struct small_terrain {
    std::unique_ptr<terrain> record;
    std::vector<float> heights;
    std::vector<float> lod_a;
    std::vector<float> lod_b;
    std::vector<unsigned char> shading;
    std::vector<unsigned char> normal_light_map;
    std::vector<unsigned char> shadows;
    std::vector<unsigned char> shading_bits;
    std::vector<unsigned char> normal_bits;
    std::vector<int> block_stamps;  // B x B, or one block below order 6

    // Heights from height(column, row); size = spacing * 2^(n+1), detail
    // scale 1, generations as a freshly loaded record has them.
    small_terrain(int order, float spacing, const std::function<float(int, int)>& height);
    ~small_terrain();

    terrain& ground() { return *record; }
    int n() const { return record->grid_size; }
    float& height(int column, int row) { return heights[row * n() + column]; }
};
