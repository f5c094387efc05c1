// A test scene for whole bikes (label gl: the parts load with an OpenGL
// context): the default data in scratch folders, a small window, a physics
// world with gravity and the contact group, current_terrain as a height
// field of one tile type, and the bikes in it. tick() runs one race tick's
// collision phase (the terrain for each bike, then every pair of bikes),
// the world step and the contact group's emptying, without the bikes' own
// step.
#pragma once

#include "sim/bike.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

struct bike_scene_fixture : ::testing::Test {
    // Call once per program, from a static initialiser, before any file is
    // opened; the suite writes the default data there.
    static void use_folders(const char* name);

    static void SetUpTestSuite();
    static void TearDownTestSuite();

    kevo_window* window = nullptr;
    std::vector<bike*> bikes;
    std::vector<float> heights;
    std::vector<unsigned char> tiles;

    void SetUp() override;
    void TearDown() override;

    // Heights from height(column, row) over (2^(order+1) + 1)^2 samples;
    // friction 1 at every speed. Flat at 0 until called.
    void set_ground(int order, float spacing, const std::function<float(int, int)>& height);

    // A bike in its rest pose turned by heading about the vertical (0 faces
    // -z) and moved by (x, y, z); released with the scene.
    bike* add_bike(const char* name, float heading, float x, float y, float z);

    // Every body of the bike at this velocity.
    static void push_bike(bike& b, float vx, float vy, float vz);

    // Terrain collisions of each bike, then collide_bikes over every pair,
    // the world step, the emptied contact group, and current_tick + 1.
    void tick();
};
