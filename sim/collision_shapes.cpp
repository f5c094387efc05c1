// Reading, caching and copying collision shapes, and the digest test of the
// seven shared bike shapes.
#include "sim/collision_shapes.h"

#include "core/file_stream.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/ripemd160.h"
#include "core/scanner.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

int fixed_shapes_ok = 1;

namespace {

dyn_array<collision_shape*> shape_cache;
constexpr size_t fixed_shape_file_cap = 1048576;

size_t shape_block_size(int count, size_t name_length) {
    return sizeof(collision_shape) + static_cast<size_t>(count) * sizeof(collision_sphere) + name_length + 1;
}

// Points the header's spheres and name at its own block.
void point_into_block(collision_shape& shape) {
    unsigned char* block = reinterpret_cast<unsigned char*>(&shape);
    shape.spheres = reinterpret_cast<collision_sphere*>(block + sizeof(collision_shape));
    shape.name = reinterpret_cast<const char*>(shape.spheres + shape.count);
}

bool finite_sphere(const collision_sphere& s) {
    return std::isfinite(s.centre[0]) && std::isfinite(s.centre[1]) && std::isfinite(s.centre[2]) &&
           std::isfinite(s.radius) && std::isfinite(s.friction) && std::isfinite(s.stiffness) &&
           std::isfinite(s.damping);
}

// Null, with one line naming the file, for anything the format does not hold.
collision_shape* read_shape(file_stream* stream, const char* name) {
    int count = 0;
    if (scan_file(stream, "%d", &count) != 1) {
        print_messagef("No sphere count in shape file '%.900s'", name);
        return nullptr;
    }
    if (count < 0 || static_cast<size_t>(count) > static_cast<size_t>(max_shape_spheres)) {
        print_messagef("Bad sphere count %d in shape file '%.900s'", count, name);
        return nullptr;
    }
    size_t name_length = std::strlen(name);
    void* block = allocate_memory(shape_block_size(count, name_length));
    if (!block) return nullptr;
    collision_shape* shape = new (block) collision_shape{};
    shape->count = count;
    point_into_block(*shape);
    std::memcpy(const_cast<char*>(shape->name), name, name_length + 1);

    float bounding = 0.0f;
    for (int i = 0; i < count; ++i) {
        collision_sphere& s = *new (&shape->spheres[i]) collision_sphere{};
        if (scan_file(stream, "%f %f %f", &s.centre[0], &s.centre[1], &s.centre[2]) != 3 ||
            scan_file(stream, "%f %f %f %f", &s.radius, &s.friction, &s.stiffness, &s.damping) != 4 ||
            !finite_sphere(s)) {
            print_messagef("Bad sphere %d of %d in shape file '%.900s'", i + 1, count, name);
            free_memory(block);
            return nullptr;
        }
        float reach = std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] + s.centre[2] * s.centre[2]) + s.radius;
        if (reach > bounding) bounding = reach;
    }
    shape->bounding_radius = bounding;
    return shape;
}

}  // namespace

const collision_shape* load_collision_shape(const char* name) {
    for (const collision_shape* cached : shape_cache)
        if (std::strcmp(cached->name, name) == 0) return cached;

    file_handle stream(open_file(name, "rb"));
    if (!stream) return nullptr;
    collision_shape* shape = read_shape(stream.get(), name);
    if (shape) shape_cache.append(shape);  // a cache that cannot grow still hands the shape out
    return shape;
}

collision_shape* copy_collision_shape(const char* name) {
    const collision_shape* cached = load_collision_shape(name);
    if (!cached) return nullptr;
    size_t size = shape_block_size(cached->count, std::strlen(cached->name));
    void* block = allocate_memory(size);
    if (!block) return nullptr;
    std::memcpy(block, cached, size);
    collision_shape* copy = static_cast<collision_shape*>(block);
    point_into_block(*copy);
    copy->source = cached;
    return copy;
}

const char* get_shape_name(const collision_shape* shape) {
    return shape->name;
}

float get_shape_radius(const collision_shape* shape) {
    return shape->bounding_radius;
}

int get_shape_sphere(const collision_shape* shape, int index, float (&centre)[3], float& radius) {
    if (index < 0 || index >= shape->count) return 0;
    const collision_sphere& s = shape->spheres[index];
    centre[0] = s.centre[0];
    centre[1] = s.centre[1];
    centre[2] = s.centre[2];
    radius = s.radius;
    return 1;
}

void free_collision_shapes() {
    for (collision_shape* shape : shape_cache) free_memory(shape);
    shape_cache.release();
}

void check_fixed_shapes() {
    ripemd160_state state;
    init_ripemd160(state);
    bool too_large = false;
    for (const char* name : fixed_shape_files) {
        file_handle stream(open_file(name, "rb"));
        if (!stream) continue;
        unsigned char piece[1024];
        size_t total = 0;
        for (;;) {
            int n = read_file_bytes(stream.get(), piece);
            if (n <= 0) break;
            // No accepted shape file comes near the cap; a huge one is not read to its end.
            total += static_cast<size_t>(n);
            if (total > fixed_shape_file_cap) {
                print_messagef("Shape file %s is larger than 1 MiB: the fixed shapes do not match", name);
                too_large = true;
                break;
            }
            update_ripemd160(state, std::span<const unsigned char>(piece, static_cast<size_t>(n)));
        }
    }
    finish_ripemd160(state);
    char text[41];
    format_digest_hex(state.digest, text);
    fixed_shapes_ok = 0;
    for (const char* expected : fixed_shape_digests)
        if (!too_large && std::strcmp(text, expected) == 0) fixed_shapes_ok = 1;
}
