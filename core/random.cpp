// MT19937 with the standard seeding and tempering, regenerating one word of
// the table per draw (the same sequence as regenerating the whole table).
#include "core/random.h"

namespace {

constexpr int word_count = 624;
constexpr int shift_distance = 397;

uint32_t words[word_count];
int index;

}  // namespace

void seed_random(uint32_t seed) {
    words[0] = seed;
    for (int i = 1; i < word_count; ++i) words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + uint32_t(i);
    index = word_count;
}

uint32_t get_random_u32() {
    if (index >= word_count) index = 0;
    int i = index;
    uint32_t y = (words[i] & 0x80000000u) | (words[(i + 1) % word_count] & 0x7fffffffu);
    words[i] = words[(i + shift_distance) % word_count] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0u);
    index += 1;
    y = words[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
