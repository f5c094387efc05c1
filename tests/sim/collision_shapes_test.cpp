// Collision shapes: reading ".shp" files, the cache and the private copies,
// the default shared shapes, and the digest test of the seven shared files.
#include "sim/collision_shapes.h"

#include "core/memory.h"
#include "core/messages.h"
#include "core/search_folders.h"
#include "sim/bike_info.h"
#include "support/support.h"
#include "tools/default_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string newest_message() {
    return message_ring[(message_ring_next + message_ring_size - 1) % message_ring_size];
}

// The search folders and allocation tracking are decided once per process,
// at the first file access and the first allocation, and a forked child
// inherits them: so before any test runs, tracking is turned on and this
// program's data folder (BV_HOME) and home folder are pointed at scratch
// folders of its own; each case of the fixed-shape test rewrites the data
// folder.
const std::string data_folder = [] {
    setenv("BV_CHECK_ALLOC", "1", 1);
    std::string root = make_scratch_dir("fixed_shapes");
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/home");
    setenv("BV_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
    return root + "/data/";
}();

// The cache lasts the whole process, so every test reads files of its own
// names. Paths are relative to keep the messages that quote them short.
std::string write_shape_file(const std::string& name, const std::string& text) {
    static const std::string dir = make_scratch_dir("collision_shapes");
    std::string path = std::filesystem::relative(dir + "/" + name).string();
    write_whole_file(path, text);
    add_fuzz_seed("shape", text);
    return path;
}

const collision_shape& load(const std::string& path) {
    const collision_shape* shape = load_collision_shape(path.c_str());
    if (!shape) ADD_FAILURE() << path << " did not load";
    static const collision_shape none{};
    return shape ? *shape : none;
}

TEST(CollisionShapes, OneSphereAtTheOrigin) {
    std::string path = write_shape_file("one.shp", "1 0 0 0 0.5 1 2500 250");
    const collision_shape* shape = load_collision_shape(path.c_str());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->count, 1);
    const collision_sphere& s = shape->spheres[0];
    EXPECT_EQ(s.centre[0], 0.0f);
    EXPECT_EQ(s.centre[1], 0.0f);
    EXPECT_EQ(s.centre[2], 0.0f);
    EXPECT_EQ(s.radius, 0.5f);
    EXPECT_EQ(s.friction, 1.0f);
    EXPECT_EQ(s.stiffness, 2500.0f);
    EXPECT_EQ(s.damping, 250.0f);
    EXPECT_EQ(get_shape_radius(shape), 0.5f);
    EXPECT_EQ(get_shape_name(shape), path);
    EXPECT_EQ(shape->source, nullptr);
    EXPECT_EQ(load_collision_shape(path.c_str()), shape) << "read once, then cached";
}

TEST(CollisionShapes, BoundingRadiusIsTheFarthestReach) {
    struct {
        const char* name;
        const char* text;
        int count;
        float radius;
    } cases[] = {
        {"reach.shp", "1\n3 4 0 1 1 2500 250\n", 1, 6.0f},
        {"farthest.shp", "3\n0 0 0 2.5 1 2500 250\n3 4 0 1 1 2500 250\n0 -1 0 0.25 1 2500 250\n", 3, 6.0f},
        {"empty_set.shp", "0\n", 0, 0.0f},
        {"trailing.shp", "1\n0 0 -2 0.5 1 2500 250\nnot part of the shape\n", 1, 2.5f},
        {"one_line.shp", "\t1  0 0 1\t.5 1 2500 250", 1, 1.5f},
    };
    for (auto& c : cases) {
        const collision_shape& shape = load(write_shape_file(c.name, c.text));
        EXPECT_EQ(shape.count, c.count) << c.name;
        EXPECT_FLOAT_EQ(shape.bounding_radius, c.radius) << c.name;
    }
}

TEST(CollisionShapes, BadFilesGiveNoShapeAndOneLineNamingTheFile) {
    struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"no_count.shp", ""},
        {"words.shp", "two spheres\n"},
        {"negative.shp", "-1\n0 0 0 1 1 2500 250\n"},
        {"above_cap.shp", "4097\n0 0 0 1 1 2500 250\n"},
        {"absurd.shp", "2000000000\n0 0 0 1 1 2500 250\n"},
        {"wrapped.shp", "99999999999\n0 0 0 1 1 2500 250\n"},
        {"short.shp", "2\n0 0 0 0.5 1 2500 250\n"},
        {"six_numbers.shp", "1\n0 0 0 0.5 1 2500\n"},
        {"letters.shp", "1\n0 0 x 0.5 1 2500 250\n"},
        {"nan.shp", "1\n0 nan 0 0.5 1 2500 250\n"},
        {"infinite.shp", "1\n0 0 1e999 0.5 1 2500 250\n"},
        {"overflow.shp", "1\n0 0 0 0.5 1 2500 1e5000\n"},
    };
    for (auto& c : cases) {
        std::string path = write_shape_file(c.name, c.text);
        int before = message_ring_next;
        EXPECT_EQ(load_collision_shape(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(copy_collision_shape(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(message_ring_next, (before + 2) % message_ring_size) << c.name << ": one line per attempt";
        EXPECT_NE(newest_message().find(path), std::string::npos) << newest_message();
    }
}

TEST(CollisionShapes, MissingFileIsNoShapeWithoutAMessage) {
    int before = message_ring_next;
    EXPECT_EQ(load_collision_shape("no/such/shape.shp"), nullptr);
    EXPECT_EQ(copy_collision_shape("no/such/shape.shp"), nullptr);
    EXPECT_EQ(message_ring_next, before);
}

TEST(CollisionShapes, FailedFileIsReadAgainOnTheNextRequest) {
    std::string path = write_shape_file("repaired.shp", "2\n0 0 0 0.5 1 2500 250\n");
    EXPECT_EQ(load_collision_shape(path.c_str()), nullptr);
    write_shape_file("repaired.shp", "2\n0 0 0 0.5 1 2500 250\n1 0 0 0.5 1 2500 250\n");
    EXPECT_EQ(load(path).count, 2);
}

TEST(CollisionShapes, CopiesShareNothingButTheirSource) {
    std::string path = write_shape_file("copied.shp", "2\n1 2 3 0.5 1 2500 250\n-1 0 0 0.25 0.5 900 90\n");
    collision_shape* a = copy_collision_shape(path.c_str());
    collision_shape* b = copy_collision_shape(path.c_str());
    const collision_shape* cached = load_collision_shape(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(a->source, cached);
    EXPECT_EQ(b->source, cached);
    EXPECT_NE(a->spheres, b->spheres);
    EXPECT_NE(a->spheres, cached->spheres);
    EXPECT_NE(a->name, cached->name);
    EXPECT_EQ(get_shape_name(a), path);
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(a->bounding_radius, cached->bounding_radius);
    EXPECT_EQ(a->spheres[1].stiffness, 900.0f);

    // The contact code overwrites a copy's centres with world positions.
    for (int i = 0; i < a->count; ++i) a->spheres[i].centre[0] = a->spheres[i].centre[1] = a->spheres[i].centre[2] = 99.0f;
    float centre[3], radius;
    ASSERT_EQ(get_shape_sphere(a, 0, centre, radius), 1);
    EXPECT_EQ(centre[0], 99.0f);
    for (const collision_shape* other : {static_cast<const collision_shape*>(b), cached}) {
        ASSERT_EQ(get_shape_sphere(other, 0, centre, radius), 1);
        EXPECT_EQ(centre[0], 1.0f);
        EXPECT_EQ(centre[1], 2.0f);
        EXPECT_EQ(centre[2], 3.0f);
        EXPECT_EQ(radius, 0.5f);
    }
    free_memory(a);
    EXPECT_EQ(get_shape_name(b), path);
    free_memory(b);
}

TEST(CollisionShapes, SphereIndexOutsideTheShapeWritesNothing) {
    const collision_shape& shape = load(write_shape_file("indexed.shp", "2\n1 2 3 0.5 1 2500 250\n4 5 6 0.75 1 2500 250\n"));
    for (int index : {-1, 2, 3}) {
        float centre[3] = {-7, -7, -7}, radius = -7;
        EXPECT_EQ(get_shape_sphere(&shape, index, centre, radius), 0) << index;
        EXPECT_EQ(centre[0], -7.0f);
        EXPECT_EQ(radius, -7.0f);
    }
    float centre[3], radius;
    ASSERT_EQ(get_shape_sphere(&shape, 1, centre, radius), 1);
    EXPECT_EQ(centre[2], 6.0f);
    EXPECT_EQ(radius, 0.75f);
}

TEST(CollisionShapes, FreeingTheCacheLeavesNoBlocks) {
    std::string first = write_shape_file("freed_a.shp", "1\n0 0 0 1 1 2500 250\n");
    std::string second = write_shape_file("freed_b.shp", "2\n0 0 0 1 1 2500 250\n0 1 0 1 1 2500 250\n");
    child_result child = run_in_child([&] {
        // What earlier tests cached goes, the file layer makes its index;
        // then the live blocks are listed before and after.
        free_collision_shapes();
        if (!load_collision_shape(first.c_str())) std::_Exit(2);
        free_collision_shapes();
        dump_allocations();
        std::fputs("--\n", stderr);
        collision_shape* copy = copy_collision_shape(first.c_str());
        if (!copy || !load_collision_shape(second.c_str())) std::_Exit(3);
        free_memory(copy);
        free_collision_shapes();
        if (!load_collision_shape(first.c_str())) std::_Exit(4);  // read afresh after the cache is gone
        free_collision_shapes();
        dump_allocations();
    });
    ASSERT_EQ(child.exit_status, 0);
    size_t marker = child.err.find("--\n");
    ASSERT_NE(marker, std::string::npos);
    EXPECT_NE(child.err.find(':'), std::string::npos) << "allocations are tracked";
    EXPECT_EQ(child.err.substr(marker + 3), child.err.substr(0, marker));
}

// The default shapes, read back from files made of their texts.
const collision_shape& load_default(const char* file) {
    return load(write_shape_file(std::string("default_") + file, default_shape_text(file)));
}

TEST(DefaultShapes, WheelsReachExactlyToTheTyre) {
    const bike_info& bike = *bike_info_list[0];
    struct {
        const char* file;
        const wheel_geometry& wheel;
    } wheels[] = {{"front_wheel.shp", bike.front_wheel}, {"rear_wheel.shp", bike.rear_wheel}};
    for (auto& w : wheels) {
        const collision_shape& shape = load_default(w.file);
        ASSERT_GT(shape.count, 0) << w.file;
        EXPECT_NEAR(shape.bounding_radius, w.wheel.ring_radius + w.wheel.tyre_radius, 1e-3) << w.file;
        EXPECT_EQ(shape.spheres[0].radius, w.wheel.hub_radius) << "the hub first";
    }
}

// At rest nothing but the tyres touches the ground, and the rider sits clear
// of the frame and the bars: off-bike recovery collides the rider with both,
// and would fight the pull back onto the seat.
TEST(DefaultShapes, RestPoseTouchesNothingButTheTyres) {
    const bike_info& bike = *bike_info_list[0];
    struct placed {
        const char* file;
        const float* position;
        const collision_shape* shape = nullptr;
    } parts[] = {
        {"generic_frame.shp", bike.frame_position},        {"generic_fork_upper.shp", bike.fork_upper_position},
        {"generic_fork_lower.shp", bike.fork_lower_position}, {"generic_swingarm.shp", bike.swingarm_position},
        {"generic_rider.shp", bike.rider_position},
    };
    for (placed& p : parts) {
        p.shape = &load_default(p.file);
        EXPECT_GT(p.shape->count, 0) << p.file;
    }
    float ground = std::max(bike.front_wheel.centre[1] - bike.front_wheel.ring_radius - bike.front_wheel.tyre_radius,
                            bike.rear_wheel.centre[1] - bike.rear_wheel.ring_radius - bike.rear_wheel.tyre_radius);
    auto world = [](const placed& p, const collision_sphere& s, int axis) { return p.position[axis] + s.centre[axis]; };
    for (const placed& p : parts)
        for (int i = 0; i < p.shape->count; ++i)
            EXPECT_GT(world(p, p.shape->spheres[i], 1) - p.shape->spheres[i].radius, ground + 0.5f)
                << p.file << " sphere " << i << " is within 6 inches of the ground";

    const placed& rider = parts[4];
    for (const placed* part : {&parts[0], &parts[1]})
        for (int i = 0; i < rider.shape->count; ++i)
            for (int j = 0; j < part->shape->count; ++j) {
                const collision_sphere& a = rider.shape->spheres[i];
                const collision_sphere& b = part->shape->spheres[j];
                float d2 = 0;
                for (int axis = 0; axis < 3; ++axis) {
                    float d = world(rider, a, axis) - world(*part, b, axis);
                    d2 += d * d;
                }
                EXPECT_GE(std::sqrt(d2), a.radius + b.radius) << "rider sphere " << i << " overlaps " << part->file << " sphere " << j;
            }
}

TEST(DefaultShapes, DigestOfTheSetIsTheFirstStoredDigest) {
    EXPECT_EQ(default_shape_set_digest(), fixed_shape_digests[0])
        << "the default shapes changed: the stored digest must change with them";
}

// The seven default texts, edited; a text "-" leaves its file out.
template <typename Edit>
int fixed_shapes_ok_with(Edit edit) {
    std::string texts[7];
    for (int i = 0; i < 7; ++i) texts[i] = default_shape_text(fixed_shape_files[i] + 1);
    edit(texts);
    for (int i = 0; i < 7; ++i) {
        std::string path = data_folder + (fixed_shape_files[i] + 1);
        std::filesystem::remove(path);
        if (texts[i] != "-") write_whole_file(path, texts[i]);
    }
    fixed_shapes_ok = -1;
    check_fixed_shapes();
    return fixed_shapes_ok;
}

using shape_texts = std::string[7];

TEST(FixedShapes, DefaultSetPasses) {
    EXPECT_EQ(fixed_shapes_ok_with([](shape_texts&) {}), 1);
}

TEST(FixedShapes, ChangedShapeFails) {
    EXPECT_EQ(fixed_shapes_ok_with([](shape_texts& texts) { texts[6][texts[6].size() - 2] ^= 1; }), 0);
}

TEST(FixedShapes, AMissingFileIsSkippedAndTheRestStillDigested) {
    // The missing file's bytes open the next file (or close the one before
    // the last), so the stream is whole only when every other file is read.
    for (int missing : {0, 3, 6}) {
        EXPECT_EQ(fixed_shapes_ok_with([&](shape_texts& texts) {
                      if (missing < 6)
                          texts[missing + 1] = texts[missing] + texts[missing + 1];
                      else
                          texts[5] += texts[6];
                      texts[missing] = "-";
                  }),
                  1)
            << "file " << missing << " missing";
    }
}

TEST(FixedShapes, FilesAreDigestedAsOneStream) {
    // Bytes moved from the end of one file to the start of the next leave the
    // stream, and so the digest, as it was; moving all of the frame leaves it
    // empty and the next file longer than one 1024-byte piece.
    struct {
        int from;
        size_t bytes;
    } moves[] = {{0, 20}, {5, 1}, {0, std::string::npos}};
    for (auto& m : moves) {
        EXPECT_EQ(fixed_shapes_ok_with([&](shape_texts& texts) {
                      std::string& from = texts[m.from];
                      size_t n = std::min(m.bytes, from.size());
                      texts[m.from + 1] = from.substr(from.size() - n) + texts[m.from + 1];
                      from.resize(from.size() - n);
                  }),
                  1)
            << (m.bytes == std::string::npos ? std::string("all") : std::to_string(m.bytes)) << " bytes from file " << m.from;
    }
    EXPECT_EQ(fixed_shapes_ok_with([](shape_texts& texts) { texts[3] = "-"; }), 0) << "a missing file";
}

TEST(FixedShapes, AShapeFileIsReadNoFurtherThanOneMebibyte) {
    struct size_case {
        std::uintmax_t size;
        bool reported;
    };
    // The frame file grown with zeros: sparse, so the 2 GiB case costs no disk.
    for (const size_case& c : {size_case{1048576, false}, size_case{1048577, true}, size_case{std::uintmax_t{2} << 30, true}}) {
        fixed_shapes_ok_with([](shape_texts&) {});
        std::filesystem::resize_file(data_folder + "generic_frame.shp", c.size);
        const int before = message_ring_next;
        fixed_shapes_ok = -1;
        check_fixed_shapes();
        EXPECT_EQ(fixed_shapes_ok, 0) << c.size;
        const bool reported = message_ring_next != before &&
                              std::string(message_ring[before]) ==
                                  "Shape file @generic_frame.shp is larger than 1 MiB: the fixed shapes do not match";
        EXPECT_EQ(reported, c.reported) << c.size;
    }
    std::filesystem::remove(data_folder + "generic_frame.shp");
}

}  // namespace
