// Mipmap chains and halving, the PPM, PGM and predictive raw files both
// ways, and what the readers do with bad headers and short data.
#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "support/images.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Empty search folders: the file index that the first open builds finds
// nothing and says nothing.
const scratch_search_folders folders = use_scratch_search_folders("image-files-folders");

// Checks image decoding and encoding through small files written to scratch folders, and mipmap
// building directly on byte arrays. Most file tests pass their bytes through one helper, which
// picks the reader, copies the whole returned buffer and frees it, so that tests compare plain
// vectors. A failed read leaves the size at its impossible starting value of -7, which shows that
// the outputs were not touched. Error cases also watch the shared message ring to tell a new
// message from an old one.
struct decoded {
    int ok = 0;
    int w = -7, h = -7;
    byte_vector bytes;  // the whole buffer a reader handed out
};

// The choice also fixes the buffer layout: rgb has three channels and rgba four, both followed by
// their mipmap chain, while pgm has one channel and no chain.
enum class reader { rgb, pgm, rgba };

// The rgba reader takes a path and the other two take an open stream. A file that cannot be opened
// gives the same result as a refused image: ok 0 and a size of -7.
decoded read_file(const std::string& path, reader kind) {
    decoded d;
    unsigned char* pixels = nullptr;
    if (kind == reader::rgba) {
        d.ok = read_image_rgba(path.c_str(), pixels, d.w, d.h);
    } else {
        file_handle stream(open_file(path.c_str(), "rb"));
        if (!stream) return d;
        d.ok = kind == reader::rgb ? read_image_rgb(stream.get(), pixels, d.w, d.h)
                                   : read_pgm(stream.get(), pixels, d.w, d.h);
    }
    if (d.ok) {
        // The readers return no byte count, so it is derived from the size. A 5 x 3 image takes 15
        // bytes as pgm, but 3 * (15 + 2 + 1) = 54 as rgb.
        size_t size = kind == reader::pgm ? size_t(d.w) * d.h : mipmap_chain_bytes(d.w, d.h, kind == reader::rgb ? 3 : 4);
        d.bytes.assign(pixels, pixels + size);
        // The caller owns the buffer after a successful read. It is released only once its bytes
        // are copied.
        free_memory(pixels);
    }
    return d;
}

decoded read_bytes(const std::string& name, const std::string& contents, reader kind) {
    std::string path = make_scratch_dir("image-files") + "/" + name;
    write_whole_file(path, contents);
    return read_file(path, kind);
}

TEST(MipmapChain, SizesAndLevelsOfOddImages) {
    struct chain_case {
        int w, h, c;
        size_t bytes;
    };
    // Each side halves rounding down but stays at least 1, until the level is 1 x 1: 9 x 2 gives 4
    // x 1, 2 x 1 and 1 x 1, so 18 + 4 + 2 + 1 pixels. An empty image still counts as one pixel.
    for (const chain_case& k : {chain_case{5, 3, 3, 3 * (15 + 2 + 1)}, chain_case{1, 8, 4, 4 * (8 + 4 + 2 + 1)},
                                chain_case{7, 1, 1, 7 + 3 + 1}, chain_case{1, 1, 4, 4}, chain_case{0, 0, 3, 3},
                                chain_case{4, 4, 4, 4 * (16 + 4 + 1)}, chain_case{9, 2, 3, 3 * (18 + 4 + 2 + 1)}})
        EXPECT_EQ(mipmap_chain_bytes(k.w, k.h, k.c), k.bytes) << k.w << "x" << k.h;
}

TEST(MipmapChain, FourChannelBlocksWeighColoursByAlpha) {
    struct halve_case {
        unsigned char pixels[4][4];
        int flags;
        unsigned char expected[4];
    };
    // Without halve_alpha_max the new alpha is the truncated mean, so a lone 255 among zeros gives
    // 63. With the flag it is the largest of the four, 255. When all alphas are 0 there is no
    // weight to divide by, and the colours fall back to plain means.
    const halve_case cases[] = {
        // One opaque red among transparent greens: the colour is red's.
        {{{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}}, 0, {255, 0, 0, 63}},
        {{{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}}, halve_alpha_max, {255, 0, 0, 255}},
        // All transparent and all opaque: plain means.
        {{{10, 20, 30, 0}, {11, 20, 30, 0}, {13, 20, 31, 0}, {0, 21, 30, 0}}, 0, {8, 20, 30, 0}},
        {{{10, 20, 30, 255}, {11, 20, 30, 255}, {13, 20, 31, 255}, {0, 21, 30, 255}}, 0, {8, 20, 30, 255}},
        // Weighted and truncated: (200 * 100 + 0 * 50) / 150.
        {{{200, 0, 0, 100}, {0, 0, 0, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, {133, 0, 0, 37}},
    };
    for (const halve_case& k : cases) {
        // Level 0 fills the first 16 bytes, and halve_image writes its single output pixel
        // directly behind them.
        unsigned char image[2 * 2 * 4 + 4] = {};
        std::memcpy(image, k.pixels, 16);
        halve_image(image, 2, 2, 4, k.flags);
        EXPECT_EQ(byte_vector(image + 16, image + 20), byte_vector(k.expected, k.expected + 4));
    }
}

TEST(MipmapChain, ColumnOfFourChannelsHalvesAlongItself) {
    // 1 x 8: pairs along the column, alpha-weighted like a row.
    byte_vector image(mipmap_chain_bytes(1, 8, 4));
    // In the last pair red is (9 * 51 + 0 * 204) / 255 = 1.8, cut to 1. Each level starts from the
    // truncated bytes of the one before: the first 1 x 2 red is (100 * 127 + 60 * 255) / 382 = 73.
    const unsigned char column[8][4] = {{100, 0, 0, 255}, {0, 0, 0, 0},     {40, 40, 40, 255}, {80, 80, 80, 255},
                                        {0, 0, 0, 0},     {0, 0, 255, 0},   {9, 9, 9, 51},     {0, 0, 0, 204}};
    std::memcpy(image.data(), column, sizeof column);
    build_mipmaps_rgba(image.data(), 1, 8);
    const unsigned char expected[7][4] = {
        {100, 0, 0, 127}, {60, 60, 60, 255}, {0, 0, 127, 0}, {1, 1, 1, 127},  // 1 x 4
        {73, 40, 40, 191}, {1, 1, 1, 63},                                       // 1 x 2
        {55, 30, 30, 127},                                                      // 1 x 1
    };
    // The eight source pixels take 32 bytes, and the 4 + 2 + 1 smaller ones the remaining 28.
    EXPECT_EQ(byte_vector(image.begin() + 32, image.end()), byte_vector(&expected[0][0], &expected[0][0] + 28));
}

TEST(MipmapChain, OddEdgesAreDroppedAndOtherChannelCountsUsePlainMeans) {
    // 3 x 3 grey: the one output pixel comes from the top-left 2 x 2 block.
    unsigned char grey[9 + 1] = {10, 21, 200, 30, 40, 200, 200, 200, 200};
    // The flag has no effect on a single channel: the result is the mean 25, not the maximum 40.
    halve_image(grey, 3, 3, 1, halve_alpha_max);
    EXPECT_EQ(grey[9], (10 + 21 + 30 + 40) / 4);

    // 5 x 1 RGB: two output pixels from pairs, the fifth pixel ignored.
    unsigned char row[15 + 6] = {1, 2, 3, 4, 5, 6, 10, 10, 10, 21, 21, 21, 99, 99, 99};
    // The second pair gives (10 + 21) / 2 = 15, rounded down. The 99s would show up if the odd
    // pixel were included.
    halve_image(row, 5, 1, 3, 0);
    EXPECT_EQ(byte_vector(row + 15, row + 21), (byte_vector{2, 3, 4, 15, 15, 15}));
}

// Writes level 0 with one of the game's writers and reads it back.
enum class writer { ppm, pgm, predictive };

// The two channel counts differ where a four-channel file is read as rgb, which must drop the
// fourth channel.
struct round_trip_case {
    const char* name;
    writer format;
    int c;       // channels written
    reader kind;
    int read_c;  // channels read back
};

std::string written_file(const round_trip_case& k, const byte_vector& pixels, int w, int h) {
    std::string path = make_scratch_dir("image-round-trip") + "/" + k.name;
    file_handle out(open_file(path.c_str(), "wb"));
    int ok = k.format == writer::ppm   ? write_ppm(out.get(), pixels.data(), w, h)
             : k.format == writer::pgm ? write_pgm(out.get(), pixels.data(), w, h)
                                       : write_predictive_image(out.get(), pixels.data(), w, h, k.c);
    // This does not stop the test, as a fatal assertion cannot be used in a function that returns
    // a value. The path comes back even after a failed write.
    EXPECT_EQ(ok, 1);
    // Closes the file so that buffered bytes are on disk before the caller reads it.
    out.reset();
    return path;
}

TEST(ImageFiles, RoundTripsOfEveryFormatAndLayout) {
    const round_trip_case cases[] = {
        {"ppm", writer::ppm, 3, reader::rgb, 3},
        {"pgm", writer::pgm, 1, reader::pgm, 1},
        {"z6", writer::predictive, 3, reader::rgb, 3},
        {"z7", writer::predictive, 4, reader::rgba, 4},
        {"z7-as-rgb", writer::predictive, 4, reader::rgb, 3},
    };
    // Odd sides, a single column, a single row and a single pixel reach the edges where a
    // neighbour to the left or above is missing.
    const int sizes[][2] = {{5, 3}, {1, 7}, {6, 1}, {1, 1}, {13, 9}};
    for (const round_trip_case& k : cases) {
        for (const auto& size : sizes) {
            int w = size[0], h = size[1];
            byte_vector pixels = pattern_pixels(w, h, k.c);
            std::string path = written_file(k, pixels, w, h);
            // One size is enough for the seeds, so each format adds one file and not five.
            if (w == 5) add_fuzz_seed(k.kind == reader::rgba ? "predictive" : "ppm", read_whole_file(path));
            decoded d = read_file(path, k.kind);
            ASSERT_EQ(d.ok, 1) << k.name;
            EXPECT_EQ(d.w, w);
            EXPECT_EQ(d.h, h);
            // The expected level 0 keeps the first read_c bytes of every c written.
            byte_vector level0;
            for (size_t i = 0; i < size_t(w) * h; ++i)
                level0.insert(level0.end(), pixels.begin() + i * k.c, pixels.begin() + i * k.c + k.read_c);
            EXPECT_EQ(d.bytes, k.kind == reader::pgm ? level0 : with_chain(level0, w, h, k.read_c))
                << k.name << " " << w << "x" << h;
        }
    }
}

TEST(PredictiveImage, ResidualsFollowThePredictions) {
    // One row of two equal pixels: the second is predicted exactly.
    byte_vector pixels = {1, 2, 3, 4, 1, 2, 3, 4};
    std::string path = make_scratch_dir("predictive") + "/row.z7";
    file_handle out(open_file(path.c_str(), "wb"));
    ASSERT_EQ(write_predictive_image(out.get(), pixels.data(), 2, 1, 4), 1);
    out.reset();
    // The first pixel has no neighbours and is predicted as 0, so it is stored as it is. The
    // second matches its left neighbour and leaves four zeros.
    EXPECT_EQ(read_whole_file(path), bin("Z7\n2 1\n\1\2\3\4\0\0\0\0"));

    // Left, above and the clamped gradient: in red 200 + 200 - 10 clamps to
    // 255, in green 10 + 10 - 200 to 0; sums wrap modulo 256.
    std::string z6 = bin("Z6 2 2\n\x0a\xc8\x00\xbe\x42\x00\xbe\x42\x00\x05\x07\x00");
    add_fuzz_seed("ppm", z6);
    decoded d = read_bytes("grid.z6", z6, reader::rgb);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(byte_vector(d.bytes.begin(), d.bytes.begin() + 12),
              (byte_vector{10, 200, 0, 200, 10, 0, 200, 10, 0, 4, 7, 0}));

    // Z6 read into four channels: the fourth has nothing to add to its
    // predictions and stays 0.
    std::string single = bin("Z6\n# a comment\n1 1\n\x07\x08\x09");
    add_fuzz_seed("predictive", single);
    decoded four = read_bytes("one.z6", single, reader::rgba);
    ASSERT_EQ(four.ok, 1);
    EXPECT_EQ(four.bytes, (byte_vector{7, 8, 9, 0}));
}

TEST(Netpbm, HeadersCommentsAndScaling) {
    struct netpbm_case {
        const char* name;
        std::string contents;
        reader kind;
        byte_vector level0;
    };
    // Samples scale as value * 255 / maximum, cut towards zero and kept to one byte: 64 of 127
    // gives 128, and -1 of 15 gives -17, stored as 239. A character that is no number is not
    // skipped, so after "x" all later samples read as -1.
    const netpbm_case cases[] = {
        // Maximum 127 stretches to 255; a "#" among the pixel bytes is data.
        {"p6-127", bin("P6\n2 1\n127\n\x7f\x40#\x00\x01\x7e"), reader::rgb, {255, 128, 70, 0, 2, 252}},
        {"p6-comments", bin("P6 # size follows\n1\n# between width and height\n1 255\n#\x01\x02"), reader::rgb,
         {'#', 1, 2}},
        {"p3", "P3\n# text\n2 1 255\n1 2 3 # trailing\n4 5\n# before the last\n6\n", reader::rgb, {1, 2, 3, 4, 5, 6}},
        // Unreadable samples count as -1, which scales to 255 at maximum
        // 255; a sign before a comment line does not stop the samples.
        {"p3-unreadable", "P3 2 1 255\n1 -# note\n5 6 7 8", reader::rgb, {1, 255, 5, 6, 7, 8}},
        {"p3-lone-sign", "P3 2 1 255\n1 - 5 +\n6 7 8", reader::rgb, {1, 255, 5, 255, 6, 7}},
        {"p3-stuck", "P3 2 1 255\n1 x 5 6 7 8", reader::rgb, {1, 255, 255, 255, 255, 255}},
        // Blanks that could have held the missing samples: they read as -1.
        {"p3-short", "P3 2 1 15\n15 0      ", reader::rgb, {255, 0, 239, 239, 239, 239}},
        {"p3-wide", "P3 1 1 65535\n65535 32768 257", reader::rgb, {255, 127, 1}},
        {"p5", bin("P5\n3 1\n255\n\x00\x7f\xff"), reader::pgm, {0, 127, 255}},
        {"p5-scaled", bin("P5 2 1 1\n\x01\x00"), reader::pgm, {255, 0}},
        {"p2", "P2 2 2 100\n0 50\n# x\n100 -1", reader::pgm, {0, 127, 255, 254}},
    };
    for (const netpbm_case& k : cases) {
        add_fuzz_seed("ppm", k.contents);
        decoded d = read_bytes(k.name, k.contents, k.kind);
        ASSERT_EQ(d.ok, 1) << k.name;
        // Only level 0 is compared, because the rgb buffer goes on with the smaller levels.
        EXPECT_EQ(byte_vector(d.bytes.begin(), d.bytes.begin() + k.level0.size()), k.level0) << k.name;
    }
}

TEST(Netpbm, TextImagesAskingForMoreSamplesThanTheirBytesHoldAreRefused) {
    // n samples take at least 2n - 1 bytes after the maximum value: a digit
    // each and a blank or sign between them.
    struct size_case {
        const char* name;
        std::string contents;
        reader kind;
        bool packed;  // read through the ".gz" fallback, whose size is not known ahead
        int ok;
    };
    const std::string blanks(100000, ' ');
    // Two rgb pixels are 6 samples and need 11 bytes, counting the newline after the maximum: "1 2
    // 3 4 5" gives 10, and one more blank makes it enough. For the packed files, 100 x 100 needs
    // 59999 bytes and fits in the blanks, while 1024 x 1024 needs over six million.
    const size_case cases[] = {
        {"declares-8192x4096", "P3 8192 4096 1\n", reader::rgb, false, 0},
        {"large-few-samples", "P3 4096 2048 255\n1 2 3", reader::rgb, false, 0},
        {"one-byte-short", "P3 2 1 255\n1 2 3 4 5", reader::rgb, false, 0},
        {"just-enough", "P3 2 1 255\n1 2 3 4 5 ", reader::rgb, false, 1},
        {"signs-between", "P3 2 1 255\n1-2+3-4+5 ", reader::rgb, false, 1},
        {"pgm", "P2 64 64 255\n1 2 3 4", reader::pgm, false, 0},
        {"packed-blanks", "P3 1024 1024 255\n" + blanks, reader::rgb, true, 0},
        {"packed-enough", "P3 100 100 255\n" + blanks, reader::rgb, true, 1},
    };
    for (const size_case& k : cases) {
        std::string path = make_scratch_dir("image-text-size") + "/" + k.name;
        // The packed source gets another name so that nothing exists at the requested path itself
        // and the open has to fall back to the ".gz" file.
        write_whole_file(k.packed ? path + "-plain" : path, k.contents);
        if (k.packed) {
            std::string command = "gzip -n -c '" + path + "-plain' > '" + path + ".gz'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        int before = message_ring_next;
        decoded d = read_file(path, k.kind);
        EXPECT_EQ(d.ok, k.ok) << k.name;
        if (k.ok) {
            // The accepted files all lack their last sample, which reads as -1 and so becomes 255.
            EXPECT_EQ(d.bytes[size_t(d.w) * d.h * (k.kind == reader::pgm ? 1 : 3) - 1], 255) << k.name;
        } else {
            // The ring must have moved, or the text checked next could be left from an earlier
            // case.
            EXPECT_NE(message_ring_next, before) << k.name;
            EXPECT_EQ(last_message(), std::string(k.kind == reader::pgm ? "P2" : "P3") + " image data too short for its size")
                << k.name;
            EXPECT_EQ(d.w, -7) << k.name << ": outputs stay untouched";
        }
    }
}

TEST(ImageFiles, BadInputFailsWithAMessage) {
    struct bad_case {
        const char* name;
        std::string contents;
        reader kind;
        const char* message;  // null: refused without a word
    };
    // A missing number reads as -1, and 2147483648 wraps to a negative int. 65536 x 65536 is 2 to
    // the 32nd, which would be 0 in 32 bits, yet it must be refused as too large. The short files
    // stop one byte early or hold no pixels, and rows in the messages count from 0: 15 of 16 bytes
    // complete row 0 and fail in row 1.
    const bad_case cases[] = {
        {"negative", "P6\n-3 2\n255\n", reader::rgb, "Bad P6 image size (-3x2)"},
        {"missing-height", "P6 2\n", reader::rgb, "Bad P6 image size (2x-1)"},
        {"wrapped", "P3 2147483648 1 255\n", reader::rgb, "Bad P3 image size (-2147483648x1)"},
        {"wide", "P6 100000 1 255\n", reader::rgb, "P6 image too large (100000x1)"},
        {"overflow", "P5 65536 65536 255\n", reader::pgm, "P5 image too large (65536x65536)"},
        {"many-pixels", "Z7 16384 16384\n", reader::rgba, "Z7 image too large (16384x16384)"},
        {"max-zero", "P2 1 1 0\n0", reader::pgm, "Bad P2 image maximum value 0"},
        {"max-negative", "P3 1 1 -5\n0 0 0", reader::rgb, "Bad P3 image maximum value -5"},
        {"sixteen-bit", bin("P6 1 1 65535\n\0\0\0\0\0\0"), reader::rgb, "Unsupported P6 image maximum value 65535"},
        {"short-p6", "P6 2 2 255\nabcdefghijk", reader::rgb, "P6 image data ends early"},
        {"short-p5", "P5 4 4 255\n", reader::pgm, "P5 image data ends early"},
        {"short-z7", "Z7 2 2\nabcdefghijklmno", reader::rgba, "Z7 image data ends early (row 1 of 2)"},
        {"short-z6", "Z6 3 1\n", reader::rgb, "Z6 image data ends early (row 0 of 1)"},
        {"z6-no-size", "Z6\n", reader::rgb, "Bad Z6 image size (-1x-1)"},
        {"unknown-magic", "P7 1 1 255\n", reader::rgb, nullptr},
        {"pgm-given-ppm", "P6 1 1 255\nabc", reader::pgm, nullptr},
        {"rgba-given-ppm", "P6 1 1 255\nabc", reader::rgba, nullptr},
        {"empty", "", reader::rgb, nullptr},
    };
    for (const bad_case& k : cases) {
        add_fuzz_seed(k.kind == reader::rgba ? "predictive" : "ppm", k.contents);
        int before = message_ring_next;
        decoded d = read_bytes(k.name, k.contents, k.kind);
        EXPECT_EQ(d.ok, 0) << k.name;
        EXPECT_EQ(d.w, -7) << k.name << ": outputs stay untouched";
        if (k.message) {
            EXPECT_EQ(last_message(), k.message);
        } else {
            // A file of another kind is refused silently, so the ring must not have moved.
            EXPECT_EQ(message_ring_next, before) << k.name;
        }
    }
}

TEST(ImageFiles, WritersRefuseImpossibleSizes) {
    std::string path = make_scratch_dir("image-writers") + "/x";
    file_handle out(open_file(path.c_str(), "wb"));
    unsigned char pixel[4] = {};
    // One argument is out of range in each call: a negative width, a height one past the limit,
    // and a channel count of 2, where the format is used with 3 or 4.
    EXPECT_EQ(write_ppm(out.get(), pixel, -1, 1), 0);
    EXPECT_EQ(write_pgm(out.get(), pixel, 1, image_max_side + 1), 0);
    EXPECT_EQ(write_predictive_image(out.get(), pixel, 1, 1, 2), 0);
}

}  // namespace
