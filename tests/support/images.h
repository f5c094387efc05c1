// Helpers for the image tests: literals with zero bytes, the newest message
// line, test pictures and the mipmap chain a level 0 should come with.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

using byte_vector = std::vector<unsigned char>;

// A literal with its embedded zero bytes.
template <std::size_t n>
std::string bin(const char (&text)[n]) {
    return std::string(text, n - 1);
}

std::string last_message();

// Pixels whose bytes differ from their neighbours', for round trips.
byte_vector pattern_pixels(int w, int h, int c);

// Level 0 followed by the chain that halving with the flags builds from it.
byte_vector with_chain(const byte_vector& level0, int w, int h, int c, int flags = 0);
