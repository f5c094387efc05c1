// RIPEMD-160: block buffering, padding and the two-line compression, and
// comparing a digest with its hexadecimal spelling.
#include "core/ripemd160.h"

#include <cstring>

namespace {

// Built by shifts, so the result does not depend on the host's byte order or on alignment: bytes
// 01 02 03 04 give 0x04030201.
uint32_t load_le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// n must be 1 to 31, since a shift by 32 is undefined. The callers pass 10 or a table entry from 5
// to 15.
uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Round function j of 0..4; the right line runs them in reverse order.
uint32_t round_function(int j, uint32_t x, uint32_t y, uint32_t z) {
    switch (j) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
    }
}

// One constant for each round of 16 steps, indexed by i / 16 in both lines.
constexpr uint32_t left_constant[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
constexpr uint32_t right_constant[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

// Which message word each step reads. Every row of 16 is a permutation of 0 to 15, so each line
// uses every word once per round.
constexpr unsigned char left_word[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
    7, 4, 13, 1,  10, 6,  15, 3,  12, 0,  9,  5,  2,  14, 11, 8,
    3, 10, 14, 4, 9,  15, 8,  1,  2,  7,  0,  6,  13, 11, 5,  12,
    1, 9, 11, 10, 0,  8,  12, 4,  13, 3,  7,  15, 14, 5,  6,  2,
    4, 0, 5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
constexpr unsigned char right_word[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
constexpr unsigned char left_shift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr unsigned char right_shift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

// count is in words, so 4 * count bytes are read.
void load_words(const unsigned char* bytes, int count, uint32_t words[16]) {
    for (int i = 0; i < count; ++i) words[i] = load_le32(bytes + 4 * i);
}

// Gives -1 for anything else, the string terminator included; match_digest_hex relies on that to
// stop.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Must run before the first update, and again before a state is reused, because finishing resets
// neither the chain nor the fill.
ripemd160_state& init_ripemd160(ripemd160_state& state) {
    state.chain[0] = 0x67452301;
    state.chain[1] = 0xefcdab89;
    state.chain[2] = 0x98badcfe;
    state.chain[3] = 0x10325476;
    state.chain[4] = 0xc3d2e1f0;
    std::memset(state.digest, 0, sizeof state.digest);
    state.count_low = 0;
    state.count_high = 0;
    std::memset(state.block, 0, sizeof state.block);
    state.fill = 0;
    return state;
}

// Mixes one 16-word block into the chain and touches nothing else in the state. Both lines start
// from the same chain values and run 80 steps independently; they meet only in the sums at the
// end. All additions wrap modulo 2^32.
void compress_ripemd160(ripemd160_state& state, const uint32_t words[16]) {
    uint32_t al = state.chain[0], bl = state.chain[1], cl = state.chain[2], dl = state.chain[3], el = state.chain[4];
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    for (int i = 0; i < 80; ++i) {
        int j = i / 16;
        uint32_t t = rotl(al + round_function(j, bl, cl, dl) + words[left_word[i]] + left_constant[j], left_shift[i]) + el;
        al = el;
        el = dl;
        dl = rotl(cl, 10);
        cl = bl;
        bl = t;
        // The right line takes the round functions backwards: at step 20, j is 1, so the left line
        // uses function 1 and this one function 3, each with its own constant 1.
        t = rotl(ar + round_function(4 - j, br, cr, dr) + words[right_word[i]] + right_constant[j], right_shift[i]) + er;
        ar = er;
        er = dr;
        dr = rotl(cr, 10);
        cr = br;
        br = t;
    }
    // Each new chain word adds an old one to a word from each line, shifted by one place. The
    // first sum waits in t because the old chain[0] is still needed for chain[4].
    uint32_t t = state.chain[1] + cl + dr;
    state.chain[1] = state.chain[2] + dl + er;
    state.chain[2] = state.chain[3] + el + ar;
    state.chain[3] = state.chain[4] + al + br;
    state.chain[4] = state.chain[0] + bl + cr;
    state.chain[0] = t;
}

// Input may come in pieces of any size. Between calls fill stays within 0 to 63: 100 bytes into a
// fresh state compress one block, leave 36 pending and set the count to 100.
void update_ripemd160(ripemd160_state& state, std::span<const unsigned char> bytes) {
    for (unsigned char byte : bytes) {
        state.block[state.fill++] = byte;
        if (state.fill == 64) {
            uint32_t words[16];
            load_words(state.block, 16, words);
            compress_ripemd160(state, words);
            state.fill = 0;
        }
    }
    uint64_t count = (uint64_t(state.count_high) << 32 | state.count_low) + bytes.size();
    state.count_low = uint32_t(count);
    state.count_high = uint32_t(count >> 32);
}

// Pads a copy of the pending bytes and writes the digest. The chain is changed by this, so further
// updates would not continue the same message.
void finish_ripemd160(ripemd160_state& state) {
    // The pending bytes stay below 64, so the 0x80 marker always fits; the
    // bit count needs the last eight bytes of a block.
    unsigned char last[64] = {};
    std::memcpy(last, state.block, size_t(state.fill));
    last[state.fill] = 0x80;
    uint32_t words[16];
    load_words(last, 16, words);
    // With 55 bytes pending the marker is byte 55 and the length fits in bytes 56 to 63. With 56
    // the marker falls in word 14, so this block goes first and a zeroed one carries the length.
    if (state.fill > 55) {
        compress_ripemd160(state, words);
        std::memset(words, 0, sizeof words);
    }
    // The byte count times 8 as a 64-bit number, low word first. The top three bits of the low
    // count carry over: 0x20000000 bytes give words 0 and 1.
    words[14] = state.count_low << 3;
    words[15] = state.count_high << 3 | state.count_low >> 29;
    compress_ripemd160(state, words);
    // Each chain word is stored low byte first, matching load_le32.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) state.digest[4 * i + b] = static_cast<unsigned char>(state.chain[i] >> (8 * b));
}

// Returns 1 on a match, with either letter case accepted. Only the first 40 characters are looked
// at, so text following them is ignored.
int match_digest_hex(const char* text, const unsigned char digest[20]) {
    // Stops at the first pair that differs, so a short text never reads past
    // its terminator.
    for (int i = 0; i < 20; ++i) {
        int high = hex_digit(text[2 * i]);
        if (high < 0) return 0;
        int low = hex_digit(text[2 * i + 1]);
        if (low < 0) return 0;
        if (high * 16 + low != digest[i]) return 0;
    }
    return 1;
}

// Writes 40 lower-case digits, high half of each byte first, and the terminator; match_digest_hex
// accepts the result.
void format_digest_hex(const unsigned char digest[20], char (&text)[41]) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    text[40] = 0;
}
