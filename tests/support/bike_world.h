// A test fixture with the physics library started for the test suite, a
// world of its own for each test and an empty bike record; fixtures derive
// from it, call its SetUp first and add the bodies and values they need.
#pragma once

#include "sim/bike.h"

#include <gtest/gtest.h>

#include <memory>

struct bike_world_fixture : ::testing::Test {
    static void SetUpTestSuite() { dInitODE2(0); }
    static void TearDownTestSuite() { dCloseODE(); }

    dWorldID world = nullptr;
    std::unique_ptr<bike> b = std::make_unique<bike>();

    void SetUp() override { world = dWorldCreate(); }
    void TearDown() override { dWorldDestroy(world); }
};
