// Helpers for the image tests.
#include "support/images.h"

#include "core/image.h"
#include "core/messages.h"

#include <cstring>

// Makes pictures for the image tests and reads the newest message, which lies one slot behind
// message_ring_next; adding the size first wraps 0 to the last slot.
std::string last_message() {
    return message_ring[(message_ring_next + message_ring_size - 1) % message_ring_size];
}

byte_vector pattern_pixels(int w, int h, int c) {
    byte_vector pixels(std::size_t(w) * h * c);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + i / 7 * 11 + 5);
    return pixels;
}

byte_vector with_chain(const byte_vector& level0, int w, int h, int c, int flags) {
    byte_vector chain(mipmap_chain_bytes(w, h, c));
    // Level 0 must lie at the front before build_mipmaps runs on the chain.
    std::memcpy(chain.data(), level0.data(), level0.size());
    build_mipmaps(chain.data(), w, h, c, flags);
    return chain;
}
