// The shared generator against the reference sequence, reseeding, and the
// state before any seeding.
#include "core/random.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint32_t> draws(int count) {
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(get_random_u32());
    return out;
}

// First in this program, so nothing has seeded the generator yet (ctest
// runs every test in a process of its own anyway).
TEST(Random, DrawsBeforeAnySeedingAreZero) {
    for (uint32_t value : draws(1300)) ASSERT_EQ(value, 0u);
}

TEST(Random, ReferenceOutputsForTheDefaultSeed) {
    seed_random(5489);
    std::vector<uint32_t> sequence = draws(10000);
    EXPECT_EQ(sequence[0], 3499211612u);
    EXPECT_EQ(sequence[9999], 4123659995u);
}

TEST(Random, MatchesTheLibraryGeneratorPastTableRegenerations) {
    // Draws 624 and 625 (and 1248, 1249) come right after the table wraps.
    for (uint32_t seed : {0u, 1u, 19800u, 0xffffffffu}) {
        seed_random(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(get_random_u32(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, ReseedingRepeatsTheSequence) {
    seed_random(1234);
    std::vector<uint32_t> first = draws(700);
    seed_random(99);
    draws(5);
    seed_random(1234);
    EXPECT_EQ(draws(700), first);
}

}  // namespace
