// RIPEMD-160, the game's one message digest: it finds the game data, tests
// the fixed collision shapes and identifies a track's files.
#pragma once

#include <cstdint>
#include <span>

struct ripemd160_state {
    uint32_t chain[5];
    unsigned char digest[20];  // valid after finish_ripemd160
    uint32_t count_low;        // bytes fed so far, as two 32-bit words
    uint32_t count_high;
    unsigned char block[64];
    int fill;                  // bytes pending in block
};

ripemd160_state& init_ripemd160(ripemd160_state& state);
void update_ripemd160(ripemd160_state& state, std::span<const unsigned char> bytes);
void finish_ripemd160(ripemd160_state& state);
void compress_ripemd160(ripemd160_state& state, const uint32_t words[16]);
// The digest as 40 lower-case hex characters and a terminator.
void format_digest_hex(const unsigned char digest[20], char (&text)[41]);
// 1 when the first 40 characters of text spell the 20 digest bytes in hex.
int match_digest_hex(const char* text, const unsigned char digest[20]);
