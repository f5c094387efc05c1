// Terrain shading and normals: the lighting colour and the shader normal map
// of each height sample, recomputed where edits flagged them.
#include "track/terrain_shading.h"

#include "track/lighting.h"
#include "track/terrain.h"

#include <cmath>

namespace {

// Samples beyond an edge repeat the edge sample.
int clamp_index(int index, int size) {
    return index < 0 ? 0 : index >= size ? size - 1 : index;
}

struct point {
    float x, y, z;
};

// Horizontal position from the index itself, height from the clamped sample.
point sample_point(const terrain& ground, int x, int z) {
    int n = ground.grid_size;
    float h = ground.heights[clamp_index(z, n) * n + clamp_index(x, n)];
    return {static_cast<float>(x) * ground.spacing, h, static_cast<float>(z) * ground.spacing};
}

// Does not clamp: x and z must already lie inside the field.
unsigned char shadow_at(const terrain& ground, int x, int z) {
    return ground.shadows[z * ground.grid_size + x];
}

// Clamped into the field, as the per-sample maps are indexed.
void clamp_sample(const terrain& ground, int& x, int& z) {
    x = clamp_index(x, ground.grid_size);
    z = clamp_index(z, ground.grid_size);
}

}  // namespace

// Averages the unit normals of the eight faces around the sample, so each counts the same whatever
// its area. Neighbours off the field take the edge height but keep their own position, so no face
// collapses at the border and no length is 0 as long as spacing is not 0.
void get_terrain_vertex_normal(const terrain& ground, int x, int z, std::span<float, 3> normal) {
    // Around the sample in turn, so that neighbour k and k + 1 span one face.
    constexpr int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    point c = sample_point(ground, x, z);
    point p[8];
    for (int k = 0; k < 8; ++k) p[k] = sample_point(ground, x + ring[k][0], z + ring[k][1]);
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; ++k) {
        point a = {p[k].x - c.x, p[k].y - c.y, p[k].z - c.z};
        const point& q = p[(k + 1) & 7];
        point b = {q.x - c.x, q.y - c.y, q.z - c.z};
        // The product b x a with this ring order makes y the square of spacing for every face, so
        // the normal points up. Flat ground gives (0, 1, 0).
        float face[3] = {a.z * b.y - a.y * b.z, a.x * b.z - a.z * b.x, a.y * b.x - a.x * b.y};
        float length = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
        for (int i = 0; i < 3; ++i) sum[i] += face[i] / length;
    }
    float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    for (int i = 0; i < 3; ++i) normal[i] = sum[i] / length;
}

void shade_terrain_sample(const terrain& ground, const terrain_light& light, int x, int z,
                          std::span<unsigned char, 3> rgb) {
    clamp_sample(ground, x, z);
    float n[3];
    get_terrain_vertex_normal(ground, x, z, n);
    float d = n[0] * light.sun_vector[0] + n[1] * light.sun_vector[1] + n[2] * light.sun_vector[2];
    d = d < 0.0f ? 0.0f : d > 1.0f ? 1.0f : d;
    // Shadow takes away sunlight only: 255 leaves just the ambient part, 0 the full sun.
    float t = d * (1.0f - static_cast<float>(shadow_at(ground, x, z)) / 255.0f);
    for (int c = 0; c < 3; ++c) {
        // Halved so that full sun plus full ambient still fits: 0.5 * (1 + 1) gives 255, while in
        // full shadow 0.5 * (0 + 1) gives 127.5, stored as 127.
        float value = 0.5f * (light.sun_color[c] * t + light.ambient[c]);
        float scaled = std::trunc(value * 255.0f);
        rgb[c] = static_cast<unsigned char>(scaled < 0.0f ? 0.0f : scaled > 255.0f ? 255.0f : scaled);
    }
}

void encode_terrain_normal_sample(const terrain& ground, int x, int z, std::span<unsigned char, 3> bytes) {
    clamp_sample(ground, x, z);
    float n[3];
    get_terrain_vertex_normal(ground, x, z, n);
    for (int i = 0; i < 3; ++i) {
        float scaled = std::trunc(127.0f * n[i]);
        scaled = scaled < -127.0f ? -127.0f : scaled > 127.0f ? 127.0f : scaled;
        // Components -1, 0 and 1 become 1, 128 and 255.
        bytes[i] = static_cast<unsigned char>(static_cast<int>(scaled) + 128);
    }
    // Replaces the y byte just written. As y is positive and the normal has unit length, y still
    // follows from x and z, and the byte can carry the light that gets through instead, 255
    // meaning no shadow.
    bytes[1] = static_cast<unsigned char>(255 - shadow_at(ground, x, z));
}

// Tests every sample but recomputes only flagged ones. A normal reads the eight neighbours, so
// whoever changes a height has to flag those samples too.
void update_terrain_shading(terrain& ground, const terrain_light& light) {
    int n = ground.grid_size;
    // While this is false the normal flags stay set, and the first call for which it is true
    // catches up.
    bool normals = ground.shaders_on && ground.normal_dirty_bits && ground.normal_light_map;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            std::size_t s = static_cast<std::size_t>(z) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
            if (test_bitmap_bit(ground.shading_dirty_bits, s)) {
                shade_terrain_sample(ground, light, x, z, std::span<unsigned char, 3>(ground.shading + 3 * s, 3));
                clear_bitmap_bit(ground.shading_dirty_bits, s);
            }
            if (normals && test_bitmap_bit(ground.normal_dirty_bits, s)) {
                encode_terrain_normal_sample(ground, x, z, std::span<unsigned char, 3>(ground.normal_light_map + 3 * s, 3));
                clear_bitmap_bit(ground.normal_dirty_bits, s);
            }
        }
    }
}

// The struct keyword is needed because the global object lighting hides the type of the same name.
terrain_light terrain_light_from(const struct lighting& light) {
    terrain_light out{};
    for (int i = 0; i < 3; ++i) {
        out.sun_vector[i] = light.sun_vector[i];
        out.sun_color[i] = light.sun_color[i];
        out.ambient[i] = light.ambient[i];
    }
    return out;
}

// Shades with the global lighting as it stands at the time of the call.
void update_terrain_shading(terrain& ground) {
    update_terrain_shading(ground, terrain_light_from(lighting));
}
