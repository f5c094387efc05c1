// The message digest against known digests, across block boundaries and
// split updates, and the hexadecimal comparison.
#include "core/ripemd160.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Runs messages through the digest in its fixed order, init, any number of updates, then finish,
// and compares the result as hexadecimal text. The state keeps a byte count in two 32-bit words
// and, apart from it, how much of the current block is filled. Some tests write the count
// directly, to reach lengths that would take too long to feed. The byte views made here do not own
// their data, so the string must outlive the call that uses them.
std::span<const unsigned char> as_bytes(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Feeds the message in a single update, which makes it the reference for the split updates below.
std::string digest_of(const std::string& message) {
    ripemd160_state state;
    init_ripemd160(state);
    update_ripemd160(state, as_bytes(message));
    finish_ripemd160(state);
    return digest_hex(state.digest);
}

// 0x0b, 0x30, 0x55, ...: every byte value turns up, not only text.
std::string pattern(int length) {
    // Since 37 is odd, the values run through all 256 bytes before repeating, so no two blocks of
    // a 200-byte message are alike.
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>((i * 37 + 11) & 255);
    return out;
}

struct known_digest {
    std::string message;
    const char* digest;
};

TEST(Ripemd160, KnownDigests) {
    const known_digest cases[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
        // Around the padding: 55 bytes leave room for the length, 56 to 63
        // push it into a second block, 64 and 65 fill one block first.
        {pattern(55), "cb9a91b689c2e5a5aff392733f33c8fb75998dbb"},
        {pattern(56), "0fde8285ccc694b28a3205e30e3153c3f2a2dfa2"},
        {pattern(63), "28d9c6a82ecf3196a0c5ab9cd79053118ca43301"},
        {pattern(64), "c9b1871a7c604823d7cc8cc48e4ea37a4f841001"},
        {pattern(65), "26bc5a01292f459c7bd3310eaf53b72d25df1e71"},
    };
    for (const known_digest& c : cases) EXPECT_EQ(digest_of(c.message), c.digest) << c.message.size() << " bytes";
}

TEST(Ripemd160, SplitUpdatesEqualOneUpdate) {
    const std::string message = pattern(200);
    // 200 bytes are three blocks of 64 and 8 more. Pieces of 63 and 65 cross the block edges at
    // changing places, 64 meets them exactly, and 1 and 3 fill a block bit by bit.
    for (size_t piece : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65)}) {
        ripemd160_state state;
        init_ripemd160(state);
        for (size_t at = 0; at < message.size(); at += piece)
            update_ripemd160(state, as_bytes(message).subspan(at, std::min(piece, message.size() - at)));
        // The count is in bytes; it turns into bits when the digest is finished.
        EXPECT_EQ(state.count_low, 200u);
        finish_ripemd160(state);
        EXPECT_EQ(digest_hex(state.digest), digest_of(message)) << "pieces of " << piece;
    }
}

TEST(Ripemd160, ByteCountCarriesIntoHighWord) {
    ripemd160_state state;
    init_ripemd160(state);
    // 0xfffffff0 + 32 is 0x100000010, so the low word keeps 0x10 and 1 carries into the high word.
    state.count_low = 0xfffffff0u;
    update_ripemd160(state, as_bytes(pattern(32)));
    EXPECT_EQ(state.count_low, 0x10u);
    EXPECT_EQ(state.count_high, 1u);
    // The fill follows the bytes really fed. Taken from the count it would be 16, not 32.
    EXPECT_EQ(state.fill, 32);
}

TEST(Ripemd160, BitCountFillsWord15From512MiB) {
    // The count is set as if that many bytes had been fed before "abc" is
    // pending; the last block is then "abc", 0x80 and the bit count in words
    // 14 (low) and 15 (high).
    struct count_case {
        uint64_t bytes;
        uint32_t word14, word15;
    };
    // The words hold bytes times 8: 2^29 - 1 bytes are 2^32 - 8 bits, which still fit in word 14,
    // and one byte more gives 2^32, a 1 in word 15. The last row gives 2^64 - 8, close to the top
    // of both words.
    const count_case cases[] = {
        {(uint64_t{1} << 29) - 1, 0xfffffff8u, 0},
        {uint64_t{1} << 29, 0, 1},
        {(uint64_t{1} << 29) + 3, 24, 1},
        {uint64_t{1} << 32, 0, 8},
        {(uint64_t{1} << 61) - 1, 0xfffffff8u, 0xffffffffu},
    };
    for (const count_case& c : cases) {
        ripemd160_state state;
        init_ripemd160(state);
        update_ripemd160(state, as_bytes("abc"));
        // This must follow the update, which would otherwise add 3 to the count. The padding is
        // placed by the fill, still 3, so the made-up count affects the length words alone.
        state.count_low = static_cast<uint32_t>(c.bytes);
        state.count_high = static_cast<uint32_t>(c.bytes >> 32);
        finish_ripemd160(state);

        ripemd160_state last;
        init_ripemd160(last);
        // Bytes go into a word lowest first, so 'a' is the low byte and the 0x80 end mark the high
        // one.
        uint32_t words[16] = {'a' | 'b' << 8 | 'c' << 16 | 0x80u << 24};
        words[14] = c.word14;
        words[15] = c.word15;
        // Compressing the hand-made block from a fresh chain gives the expected digest without
        // going through finish_ripemd160.
        compress_ripemd160(last, words);
        unsigned char expected[20];
        // Chain words are written out low byte first: byte 5 is bits 8 to 15 of chain[1].
        for (int i = 0; i < 20; ++i) expected[i] = static_cast<unsigned char>(last.chain[i / 4] >> (8 * (i % 4)));
        EXPECT_EQ(digest_hex(state.digest), digest_hex(expected)) << c.bytes << " bytes";
    }
}

TEST(Ripemd160, MatchDigestHexIgnoresCase) {
    ripemd160_state state;
    init_ripemd160(state);
    update_ripemd160(state, as_bytes("abc"));
    finish_ripemd160(state);
    std::string lower = digest_hex(state.digest);
    std::string upper = lower;
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(match_digest_hex(lower.c_str(), state.digest), 1);
    EXPECT_EQ(match_digest_hex(upper.c_str(), state.digest), 1);
    // Only the first 40 characters count.
    EXPECT_EQ(match_digest_hex((lower + "  trailing").c_str(), state.digest), 1);

    std::string last_differs = lower;
    // Changing the last digit checks that the comparison runs through to character 40.
    last_differs[39] = last_differs[39] == '0' ? '1' : '0';
    EXPECT_EQ(match_digest_hex(last_differs.c_str(), state.digest), 0);
    // A correct but short prefix is no match, so the end of the string has to count as a
    // difference.
    EXPECT_EQ(match_digest_hex(lower.substr(0, 20).c_str(), state.digest), 0);
    EXPECT_EQ(match_digest_hex("", state.digest), 0);
}

}  // namespace
