// File streams over paths: parent folders, numbered backups, the ".gz"
// fallback with files made by the gzip program, damaged gzip data, reading
// by byte, line and block, seeking, writing, and what may be opened.
#include "core/file_stream.h"
#include "core/scanner.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The file index is built on the first open: keep it away from the machine's folders.
class ScratchFolders : public ::testing::Environment {
    // GoogleTest runs an environment's SetUp before the first test starts, so the scratch folders
    // are in place before a test body opens a stream.
    void SetUp() override { use_scratch_search_folders("streams-folders"); }
};
// Registration happens while statics are initialised, ahead of the run. GoogleTest takes ownership
// of the object and deletes it, so it must not be deleted here; the pointer is kept only to give
// the call a place at namespace scope.
[[maybe_unused]] ::testing::Environment* const scratch_folders = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

// Text and incompressible runs mixed, longer than the 16 KiB input block.
std::string sample_data(size_t size) {
    std::string out;
    uint32_t x = 12345;
    for (size_t line = 0; out.size() < size; ++line) {
        if (line % 7 == 3) {
            for (int i = 0; i < 300; ++i) {
                x = x * 1103515245u + 12345u;
                // The top byte is used because the low bits of a generator modulo 2^32 repeat
                // after short periods, which gzip could compress.
                out += static_cast<char>(x >> 24);
            }
        } else {
            out += "line " + std::to_string(line) + " of the sample, some words to repeat\n";
        }
    }
    // The last line usually overshoots, so the string is cut back to exactly the size asked for.
    out.resize(size);
    return out;
}

// Compresses path with the gzip program into path + ".gz"; arguments go first.
void run_gzip(const std::string& path, const std::string& arguments) {
    // -f replaces a .gz left at that path and -k keeps the input file. The path stands in single
    // quotes, so it must not contain one itself.
    std::string command = "gzip -f -k " + arguments + " '" + path + "'";
    // A failed ASSERT returns from this helper only; the calling test carries on and fails again
    // when it uses the missing output.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Returns data as one gzip member. With -n the header holds neither name nor time, so it is
// exactly the 10 fixed bytes; with_header_fields and inflate_member both count on that. The name
// keeps the scratch folders of different callers apart.
std::string gzip_bytes(const std::string& data, const std::string& name = "plain") {
    std::string dir = make_scratch_dir("gzip-bytes-" + name);
    write_whole_file(dir + "/data", data);
    run_gzip(dir + "/data", "-n");
    return read_whole_file(dir + "/data.gz");
}

// Collects bytes until a negative result. A data byte 0xff has to arrive as 255, not -1, or the
// loop would stop in the middle of binary data.
std::string read_all_chars(file_stream* stream) {
    std::string out;
    for (int c; (c = read_file_char(stream)) >= 0;) out += static_cast<char>(c);
    return out;
}

// A short block does not end the loop; only 0 or a negative count does. The count returned, not
// the block size, decides how much of the buffer is kept.
std::string read_all_blocks(file_stream* stream, size_t block) {
    std::string out;
    std::vector<unsigned char> buffer(block);
    for (int n; (n = read_file_bytes(stream, buffer)) > 0;) out.append(reinterpret_cast<char*>(buffer.data()), n);
    return out;
}

TEST(FileStream, WritingCreatesTheParentFolders) {
    std::string dir = make_scratch_dir("stream-parents");
    // The doubled slash puts an empty component in the middle of the path, which must neither fail
    // nor create a folder of its own.
    std::string path = dir + "/a//b/c.txt";
    file_handle stream(open_file(path.c_str(), "wb"));
    ASSERT_TRUE(stream);
    EXPECT_GE(write_file_string(stream.get(), "text"), 0);
    // The stream is given up before the file is read back, so that no written text is still
    // waiting in a buffer.
    stream.reset();
    EXPECT_TRUE(fs::is_directory(dir + "/a"));
    EXPECT_TRUE(fs::is_directory(dir + "/a/b"));
    // A trailing slash only resolves for a folder, so this shows that the last component was made
    // as a file and not as one more parent.
    EXPECT_FALSE(fs::exists(dir + "/a/b/c.txt/"));
    EXPECT_EQ(read_whole_file(dir + "/a/b/c.txt"), "text");
    // Reading creates nothing.
    EXPECT_EQ(open_file((dir + "/x/y.txt").c_str(), "rb"), nullptr);
    EXPECT_FALSE(fs::exists(dir + "/x"));
}

TEST(FileStream, WritesPassStraightToTheFile) {
    std::string path = make_scratch_dir("stream-writes") + "/out.txt";
    file_handle stream(open_file(path.c_str(), "wb"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(write_file_char(stream.get(), 'A'), 1);
    write_file_string(stream.get(), "bc");
    // A zero, the highest byte value and a newline show that the block is written by its length
    // and without translation.
    const unsigned char bytes[] = {0, 255, '\n'};
    EXPECT_EQ(write_file_bytes(stream.get(), bytes), 3);
    EXPECT_EQ(print_to_file(stream.get(), "%d-%s", 42, "x"), 4);
    // The stream stays open here, so the flush alone has to make the bytes visible to the separate
    // read that follows.
    EXPECT_EQ(flush_file(stream.get()), 0);
    // The length is given because the text contains a zero byte: 3 letters, 3 raw bytes and the 4
    // characters of "42-x" make 10.
    EXPECT_EQ(read_whole_file(path), std::string("Abc\0\xff\n42-x", 10));
}

TEST(FileStream, BackupKeepsTheOldContentUnderTheNextFreeNumber) {
    std::string dir = make_scratch_dir("stream-backup");
    std::string x = dir + "/x";
    write_whole_file(x, "current");
    write_whole_file(x + ".~1~", "one");
    write_whole_file(x + ".~2~", "two");
    // The leading "~" asks for a backup before the file is opened as "wb". Numbers 1 and 2 are
    // taken, so the old content has to go to number 3.
    file_handle stream(open_file(x.c_str(), "~wb"));
    ASSERT_TRUE(stream);
    write_file_string(stream.get(), "new");
    stream.reset();
    EXPECT_EQ(read_whole_file(x), "new");
    EXPECT_EQ(read_whole_file(x + ".~3~"), "current");
    EXPECT_EQ(read_whole_file(x + ".~1~"), "one");
    EXPECT_EQ(read_whole_file(x + ".~2~"), "two");
    // One open makes one backup; the search must stop at the first free number.
    EXPECT_FALSE(fs::exists(x + ".~4~"));
}

TEST(FileStream, BackupOfNothingJustCreates) {
    std::string dir = make_scratch_dir("stream-backup-none");
    // The folder "sub" does not exist yet either, so the backup mode has to make parent folders
    // just as plain writing does.
    file_handle stream(open_file((dir + "/sub/x").c_str(), "~wb"));
    ASSERT_TRUE(stream);
    stream.reset();
    EXPECT_TRUE(fs::exists(dir + "/sub/x"));
    EXPECT_FALSE(fs::exists(dir + "/sub/x.~1~"));
}

TEST(FileStream, BackupCopiesAcrossBlockBoundaries) {
    // The first size is exactly 64 KiB, the second 131079 bytes: two such blocks and a remainder
    // of 7. They catch a copy that drops the short tail or mishandles a file ending on a block
    // boundary.
    for (size_t size : {size_t{65536}, size_t{65536 * 2 + 7}}) {
        std::string dir = make_scratch_dir("stream-backup-size-" + std::to_string(size));
        std::string data = sample_data(size);
        write_whole_file(dir + "/x", data);
        file_handle stream(open_file((dir + "/x").c_str(), "~wb"));
        ASSERT_TRUE(stream);
        stream.reset();
        EXPECT_EQ(read_whole_file(dir + "/x.~1~"), data) << size;
        // Nothing was written after the open, so the empty file shows that "wb" truncated it, and
        // the backup above shows that the copy came first.
        EXPECT_EQ(read_whole_file(dir + "/x"), "");
    }
}

TEST(FileStream, BackupFailsWhenEveryNumberIsTaken) {
    std::string dir = make_scratch_dir("stream-backup-full");
    std::string x = dir + "/x";
    write_whole_file(x, "keep me");
    for (int n = 1; n <= 9999; ++n) write_whole_file(x + ".~" + std::to_string(n) + "~", "");
    // The open has to give up before it truncates anything; otherwise the only copy of the content
    // would be lost, which the next check would reveal.
    EXPECT_EQ(open_file(x.c_str(), "~wb"), nullptr);
    EXPECT_EQ(read_whole_file(x), "keep me");
}

TEST(FileStream, BackupRefusesVeryLongPaths) {
    // 1,010 characters: too long for a backup, short enough to make its folders.
    std::string path = make_scratch_dir("stream-backup-long");
    while (path.size() + 201 < 1010) path += "/" + std::string(200, 'd');
    // Fills the path up to 1010 characters. From a scratch path of 50 the loop stops at 854, since
    // 854 + 201 is past the limit, and 155 letters after the slash complete it. Components stay at
    // 200 or less, below the usual 255 limit for one name. The scratch path itself must be shorter
    // than 1010.
    path += "/" + std::string(1010 - path.size() - 1, 'f');
    ASSERT_EQ(path.size(), 1010u);
    EXPECT_EQ(open_file(path.c_str(), "~wb"), nullptr);
    // The same path opens in plain "wb", so the refusal above comes from the backup mode and not
    // from the file system.
    file_handle plain(open_file(path.c_str(), "wb"));
    EXPECT_TRUE(plain);
}

// One header variant. The flags and the fields must agree: a flag without its field would make a
// reader take compressed data for header bytes.
struct gzip_header_case {
    const char* what;
    int flags;            // added to the flag byte of a plain gzip member
    // Several fields must stand in the order the gzip format fixes: extra, name, comment, header
    // CRC.
    std::string fields;   // inserted after the fixed part
};

// A gzip member of the sample with optional header fields: flags and their
// fields are spliced into the output of "gzip -n".
std::string with_header_fields(const std::string& plain, int flags, const std::string& fields) {
    std::string out = plain;
    // Byte 3 of a gzip header holds the flags. They are added with OR, so bits already set
    // survive.
    out[3] = static_cast<char>(out[3] | flags);
    // Optional fields begin right after the 10 fixed bytes. This holds only for a member that has
    // none yet, as gzip_bytes makes them.
    out.insert(10, fields);
    return out;
}

TEST(FileStream, GzipReadsBackByteForByteWhateverTheHeaderHolds) {
    const std::string data = sample_data(100000);
    const std::string plain = gzip_bytes(data, "fields");
    // Strings with zero bytes carry an explicit length, such as 8 + 1 + 9 + 1 = 19 for name and
    // comment. An extra field starts with its length, low byte first, so 05 00 announces five
    // bytes. The literals are split where a letter like "A" would otherwise be read as part of the
    // hex escape. The header CRC bytes are not computed from the header, so the reader must step
    // over them without comparing.
    const std::vector<gzip_header_case> cases = {
        {"none", 0, ""},
        {"text flag", 1, ""},
        {"name and comment", 8 | 16, std::string("data.bin\0a comment\0", 19)},
        {"extra", 4, std::string("\x05\x00" "ABCDE", 7)},
        {"header crc", 2, "\x12\x34"},
        {"all", 2 | 4 | 8 | 16, std::string("\x01\x00" "Zname\0comment\0\x56\x78", 18)},
    };
    std::string dir = make_scratch_dir("stream-gzip-fields");
    for (const gzip_header_case& c : cases) {
        const std::string packed = with_header_fields(plain, c.flags, c.fields);
        write_whole_file(dir + "/t.gz", packed);
        add_fuzz_seed("gzip", packed);
        // Only "t.gz" exists, so opening "t" has to take the fallback.
        file_handle by_char(open_file((dir + "/t").c_str(), "rb"));
        ASSERT_TRUE(by_char) << c.what;
        // The strings are compared inside EXPECT_TRUE so that a failure does not print 100,000
        // bytes of binary data.
        EXPECT_TRUE(read_all_chars(by_char.get()) == data) << c.what;
        file_handle by_block(open_file((dir + "/t").c_str(), "rb"));
        ASSERT_TRUE(by_block) << c.what;
        // 777 does not divide 16384: 21 reads give 16317 bytes, so the next one straddles the end
        // of the first 16 KiB.
        EXPECT_TRUE(read_all_blocks(by_block.get(), 777) == data) << c.what;
    }
}

TEST(FileStream, GzipFromTheProgramWithItsStoredName) {
    std::string dir = make_scratch_dir("stream-gzip-named");
    const std::string data = sample_data(40000);
    write_whole_file(dir + "/named", data);
    run_gzip(dir + "/named", "-9");  // gzip stores the name (FNAME) by default
    // run_gzip keeps its input, and a plain file takes precedence over the packed one, so it has
    // to go before the fallback can be seen.
    fs::remove(dir + "/named");
    const std::string named = read_whole_file(dir + "/named.gz");
    // Guards the test's premise: without the name flag in the file, the reader's skipping of a
    // stored name would not be exercised.
    ASSERT_EQ(named[3] & 8, 8);
    add_fuzz_seed("gzip", named);
    file_handle stream(open_file((dir + "/named").c_str(), "rb"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->gzip, 1);
    EXPECT_TRUE(read_all_blocks(stream.get(), 5000) == data);
    // The compressed file itself opened by its own name is plain bytes.
    file_handle raw(open_file((dir + "/named.gz").c_str(), "rb"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->gzip, 0);
    EXPECT_EQ(read_file_char(raw.get()), 0x1f);
}

TEST(FileStream, PlainFileWinsAndWritingNeverLooksForGz) {
    std::string dir = make_scratch_dir("stream-gzip-write");
    write_whole_file(dir + "/t.gz", gzip_bytes("packed", "write"));
    EXPECT_EQ(read_through_file_layer(dir + "/t"), "packed");
    {
        // The inner block closes the stream before the file is read again below.
        file_handle stream(open_file((dir + "/t").c_str(), "wb"));
        ASSERT_TRUE(stream);
        write_file_string(stream.get(), "plain");
    }
    EXPECT_EQ(read_whole_file(dir + "/t"), "plain");
    // Both "t" and "t.gz" exist now, and the same call that gave "packed" above has to give the
    // plain file.
    EXPECT_EQ(read_through_file_layer(dir + "/t"), "plain");
}

TEST(FileStream, GzipHeadersThatCannotBeOpened) {
    const std::string good = gzip_bytes("abc", "bad");
    struct bad_case {
        const char* what;
        std::string bytes;
    };
    std::string method9 = good, reserved = good;
    method9[2] = 9;
    reserved[3] = 0x20;
    // Each entry breaks one thing. In the extra case the length ff ff announces 65535 bytes, but
    // three follow: 10 + 2 + 3 = 15. In the last case, one of the two CRC bytes is there: 10 + 1 =
    // 11.
    const std::vector<bad_case> cases = {
        {"method 9", method9},
        {"flag bit 5", reserved},
        {"three bytes", good.substr(0, 3)},
        {"cut in the fixed part", good.substr(0, 9)},
        {"wrong magic", "\x1f\x8c" + good.substr(2)},
        {"empty", ""},
        {"extra longer than the file", std::string("\x1f\x8b\x08\x04\0\0\0\0\0\x03\xff\xff" "abc", 15)},
        {"header crc cut", std::string("\x1f\x8b\x08\x02\0\0\0\0\0\x03\x12", 11)},
    };
    std::string dir = make_scratch_dir("stream-gzip-bad");
    for (const bad_case& c : cases) {
        write_whole_file(dir + "/t.gz", c.bytes);
        add_fuzz_seed("gzip", c.bytes);
        // A bad header has to make the open itself fail, rather than yield a stream that ends at
        // once.
        EXPECT_EQ(open_file((dir + "/t").c_str(), "rb"), nullptr) << c.what;
    }
}

TEST(FileStream, TruncatedGzipDeliversItsFirstPartThenEnds) {
    const std::string data = sample_data(200000);
    const std::string packed = gzip_bytes(data, "truncated");
    std::string dir = make_scratch_dir("stream-gzip-truncated");
    // Twenty bytes leave 10 of compressed data after the header. Taking 12 off the end removes the
    // 8-byte trailer and the last 4 bytes of the data.
    for (size_t cut : {packed.size() / 2, size_t{20}, packed.size() - 12}) {
        write_whole_file(dir + "/t.gz", packed.substr(0, cut));
        add_fuzz_seed("gzip", packed.substr(0, cut));
        file_handle stream(open_file((dir + "/t").c_str(), "rb"));
        ASSERT_TRUE(stream) << cut;
        std::string got = read_all_chars(stream.get());
        EXPECT_LT(got.size(), data.size()) << cut;
        // What arrives before the cut must be an exact prefix of the sample; its length is left
        // open and may be zero for the shortest cut.
        EXPECT_TRUE(data.compare(0, got.size(), got) == 0) << cut;
        // The end must last: a further read by byte gives -1 again, and one by block gives 0.
        EXPECT_EQ(read_file_char(stream.get()), -1);
        unsigned char buffer[10];
        EXPECT_EQ(read_file_bytes(stream.get(), buffer), 0);
    }
    // Without its 8-byte trailer the data itself is complete.
    write_whole_file(dir + "/t.gz", packed.substr(0, packed.size() - 8));
    file_handle stream(open_file((dir + "/t").c_str(), "rb"));
    ASSERT_TRUE(stream);
    // All the data must arrive though the checksum and length at the end are gone, so the reader
    // may not make delivery depend on them.
    EXPECT_TRUE(read_all_blocks(stream.get(), 4096) == data);
}

TEST(FileStream, CorruptGzipEndsTheStream) {
    const std::string data = sample_data(100000);
    std::string packed = gzip_bytes(data, "corrupt");
    // Overwrites 64 bytes a third of the way in, so the header stays valid and the open still
    // succeeds.
    for (size_t i = packed.size() / 3; i < packed.size() / 3 + 64; ++i) packed[i] = static_cast<char>(0xff);
    std::string dir = make_scratch_dir("stream-gzip-corrupt");
    write_whole_file(dir + "/t.gz", packed);
    file_handle stream(open_file((dir + "/t").c_str(), "rb"));
    ASSERT_TRUE(stream);
    // Damaged data may inflate to wrong bytes before the error shows, so only the amount is
    // bounded. A reader that never ended would stop the loop at 1,000,001 and fail the check
    // instead of hanging the run.
    size_t delivered = 0;
    while (read_file_char(stream.get()) >= 0 && delivered <= 10 * data.size()) delivered += 1;
    EXPECT_LE(delivered, 10 * data.size());
    EXPECT_EQ(read_file_char(stream.get()), -1);
}

// What zlib inflates from the raw data of a "gzip -n" member (no header
// fields), read in one go: everything before the data ends or goes bad.
std::string inflate_member(const std::string& packed) {
    // Zeroing the structure selects zlib's own allocators and leaves avail_out at 0 for the first
    // test of the loop below.
    z_stream z{};
    // Negative window bits mean raw deflate data, here with the full 32 KiB window, so zlib
    // expects neither header nor trailer.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    // Skips the fixed header; packed must hold at least those 10 bytes. A trailer may remain,
    // since inflate stops by itself at the end of the deflate data.
    std::string in = packed.substr(10), out;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    std::vector<unsigned char> block(1 << 20);
    // Goes on while input is left or the last call filled the block, because zlib may then still
    // hold output. With truncated input, avail_in reaches 0 with room to spare and the loop ends.
    for (int result = Z_OK; result == Z_OK && (z.avail_in > 0 || z.avail_out == 0);) {
        z.next_out = block.data();
        z.avail_out = static_cast<uInt>(block.size());
        result = inflate(&z, Z_NO_FLUSH);
        // Appended before the result is looked at, so bytes produced by the call that hits the
        // error are kept too.
        out.append(reinterpret_cast<char*>(block.data()), block.size() - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

// Single bytes, peeks and blocks of sizes around the 16 KiB inflation block
// in turn, so that every kind of read meets a block boundary.
std::string read_mixed(file_stream* stream) {
    std::string out;
    const size_t blocks[] = {16383, 1, 16385, 3, 16384, 5000};
    // As large as the biggest entry in blocks, so the span made below never reaches past it.
    std::vector<unsigned char> buffer(16385);
    for (size_t turn = 0;; ++turn) {
        if (turn % 3 == 0) {
            // The peek has to come before the read and must agree with it at the end as well,
            // where both give a negative value.
            int peeked = peek_file_char(stream);
            int c = read_file_char(stream);
            EXPECT_EQ(peeked, c);
            if (c < 0) break;
            out += static_cast<char>(c);
        } else {
            int n = read_file_bytes(stream, std::span(buffer.data(), blocks[turn % std::size(blocks)]));
            if (n <= 0) break;
            out.append(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(n));
        }
    }
    return out;
}

TEST(FileStream, GzipReadsAcrossInflationBlocksDeliverWhatZlibInflates) {
    const std::string data = sample_data(200000);
    const std::string packed = gzip_bytes(data, "blocks");
    std::string corrupt = packed;
    for (size_t i = packed.size() / 2; i < packed.size() / 2 + 64; ++i) corrupt[i] = static_cast<char>(0xff);
    struct gzip_case {
        const char* what;
        std::string bytes;
        bool intact;  // what is inflated is the start of the data
    };
    const gzip_case cases[] = {
        {"whole", packed, true},
        {"cut in the middle", packed.substr(0, packed.size() / 2), true},
        {"cut a third in", packed.substr(0, packed.size() / 3 + 1), true},
        {"cut before the trailer", packed.substr(0, packed.size() - 12), true},
        {"corrupt in the middle", corrupt, false},
    };
    std::string dir = make_scratch_dir("stream-gzip-blocks");
    for (const gzip_case& c : cases) {
        write_whole_file(dir + "/t.gz", c.bytes);
        // zlib's result for the same bytes is the yardstick, so damaged members can be checked
        // byte for byte too.
        const std::string expected = inflate_member(c.bytes);
        // Makes sure each case is long enough to refill the stream's output buffer several times;
        // a short one would pass without meeting a boundary.
        EXPECT_GT(expected.size(), 3 * sizeof(file_stream::output)) << c.what;
        // Past the damage zlib may produce bytes that are not in the sample, so the corrupt case
        // is held only to what zlib gives.
        if (c.intact) {
            EXPECT_TRUE(data.compare(0, expected.size(), expected) == 0) << c.what;
        }
        file_handle mixed(open_file((dir + "/t").c_str(), "rb"));
        ASSERT_TRUE(mixed) << c.what;
        EXPECT_TRUE(read_mixed(mixed.get()) == expected) << c.what;
        EXPECT_EQ(read_file_char(mixed.get()), -1) << c.what;
        file_handle by_char(open_file((dir + "/t").c_str(), "rb"));
        ASSERT_TRUE(by_char) << c.what;
        EXPECT_TRUE(read_all_chars(by_char.get()) == expected) << c.what;
    }
}

TEST(FileStream, SecondGzipMemberIsIgnored) {
    std::string dir = make_scratch_dir("stream-gzip-members");
    // Joined members form a valid gzip file that the gzip program would unpack in full; this
    // reader is expected to stop after the first.
    write_whole_file(dir + "/t.gz", gzip_bytes("first member\n", "first") + gzip_bytes("second\n", "second"));
    EXPECT_EQ(read_through_file_layer(dir + "/t"), "first member\n");
}

TEST(FileStream, GzipCannotSeekAndScansLikeAnyStream) {
    std::string dir = make_scratch_dir("stream-gzip-seek");
    write_whole_file(dir + "/t.gz", gzip_bytes("12 words here", "seek"));
    file_handle stream(open_file((dir + "/t").c_str(), "rb"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(read_file_char(stream.get()), '1');
    // The refused seek must leave the position alone: "1" is already consumed, so the scan below
    // finds 2 and not 12.
    EXPECT_EQ(seek_file(stream.get(), 0), 0);
    int n = 0;
    char word[16];
    EXPECT_EQ(scan_file(stream.get(), "%d %15s", &n, word), 2);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(word), "words");
}

TEST(FileStream, LinesAreCutToTheBufferAndKeepTheirNewline) {
    file_handle stream = open_bytes_stream("abcdefghijkl\nlast");
    // Ten characters hold nine of text and the terminator, so the 13-byte first line comes in two
    // pieces, the second with the newline.
    char buffer[10];
    ASSERT_NE(read_file_line(stream.get(), buffer), nullptr);
    EXPECT_EQ(std::string(buffer), "abcdefghi");
    ASSERT_NE(read_file_line(stream.get(), buffer), nullptr);
    EXPECT_EQ(std::string(buffer), "jkl\n");
    // Starts as a letter so that the terminator written into it can be seen.
    char one[1] = {'x'};
    EXPECT_EQ(read_file_line(stream.get(), one), one);  // no room: an empty line, nothing read
    EXPECT_EQ(one[0], '\0');
    ASSERT_NE(read_file_line(stream.get(), buffer), nullptr);
    EXPECT_EQ(std::string(buffer), "last");
    EXPECT_EQ(read_file_line(stream.get(), buffer), nullptr);
}

TEST(FileStream, PeekedByteComesFirstAndCounts) {
    file_handle stream = open_bytes_stream("xyz");
    EXPECT_EQ(peek_file_char(stream.get()), 'x');
    EXPECT_EQ(peek_file_char(stream.get()), 'x');
    unsigned char buffer[8];
    // Eight bytes are asked for and three given: the peeked "x", counted in the result, and the
    // two still unread.
    EXPECT_EQ(read_file_bytes(stream.get(), buffer), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "xyz");
    EXPECT_EQ(peek_file_char(stream.get()), -1);
    EXPECT_EQ(read_file_bytes(stream.get(), buffer), 0);
}

TEST(FileStream, SeekMovesAndDropsThePeekedByte) {
    file_handle stream = open_bytes_stream("abcdef");
    EXPECT_EQ(peek_file_char(stream.get()), 'a');
    EXPECT_EQ(seek_file(stream.get(), 4), 1);
    // If the peeked "a" had outlived the seek, it would come out here in place of "e".
    EXPECT_EQ(read_file_char(stream.get()), 'e');
    // A negative offset is refused and the position stays after "e", as the next read shows.
    EXPECT_EQ(seek_file(stream.get(), -1), 0);
    EXPECT_EQ(read_file_char(stream.get()), 'f');
}

TEST(FileStream, OnlyRegularFilesOpenForReading) {
    std::string dir = make_scratch_dir("stream-regular");
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_whole_file(dir + "/real", "r");
    fs::create_symlink(dir + "/real", dir + "/link");
    // A child, so that an open that waits on the FIFO is cut off instead of hanging the run.
    child_result r = run_in_child([&] {
        // An open that blocks would never reach the _exit below; the alarm's default action ends
        // the child after 20 seconds.
        alarm(20);
        int opened = 0;
        for (const std::string& path : {dir, fifo, std::string("/dev/null"), std::string("/dev/zero")})
            for (const char* mode : {"rb", "r", "r+"})
                if (file_stream* s = open_file(path.c_str(), mode)) {
                    close_file(s);
                    opened += 1;
                }
        // Reading does follow a symbolic link, provided that it leads to a regular file.
        file_stream* linked = open_file((dir + "/link").c_str(), "rb");
        // The result travels in the exit status: 0 needs all twelve special opens refused and the
        // link opened. _exit skips exit handlers and static destructors in the child.
        _exit(opened == 0 && linked ? 0 : 1);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(FileStream, WritingNeverFollowsALinkNorWaitsOnAFifo) {
    std::string dir = make_scratch_dir("stream-written");
    const std::string outside = dir + "/outside", fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The target is not written until the loop after the child, so there both links lead to
    // nothing and an open that followed one could create a file.
    fs::create_symlink(outside, dir + "/to-outside");
    fs::create_symlink(dir + "/nowhere", dir + "/dangling");
    fs::create_directories(dir + "/folder");
    // A child, so that an open that waits on the FIFO is cut off instead of hanging the run.
    child_result r = run_in_child([&] {
        alarm(20);
        // Collects the name and mode of each open that wrongly succeeds; printed at the end, it
        // makes the failed comparison say which ones they were.
        std::string opened;
        for (const char* name : {"to-outside", "dangling", "fifo", "folder"})
            for (const char* mode : {"wb", "w", "ab", "a+", "r+b", "~wb"})
                if (file_stream* s = open_file((dir + "/" + name).c_str(), mode)) {
                    close_file(s);
                    opened += std::string(name) + " " + mode + "; ";
                }
        // The device is never truncated or written either.
        if (file_stream* s = open_file("/dev/null", "wb")) {
            close_file(s);
            opened += "/dev/null";
        }
        std::fputs(opened.c_str(), stdout);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char* mode : {"wb", "ab", "~wb"}) {
        // Written afresh for each mode, so that damage done in one round cannot hide or cause a
        // failure in the next.
        write_whole_file(outside, "kept");
        // A null result is the expected outcome. The branch writes and closes so that an open
        // through the link would show up as changed content.
        if (file_stream* s = open_file((dir + "/to-outside").c_str(), mode)) {
            write_file_string(s, "overwritten");
            close_file(s);
        }
        EXPECT_EQ(read_whole_file(outside), "kept") << mode;
    }
    EXPECT_FALSE(fs::exists(dir + "/nowhere"));
    EXPECT_FALSE(fs::exists(dir + "/to-outside.~1~")) << "the backup mode copied what the link leads to";
    // A regular file is still written, truncated or appended as the mode says.
    const std::string plain = dir + "/plain";
    write_whole_file(plain, "old");
    // The order matters: "ab" turns "old" into "old12", "wb" truncates and leaves "12", and "r+b"
    // writes over those two bytes. Without the truncation the end would be "12d12", and with an
    // appending "r+b" it would be "1212".
    for (const char* mode : {"ab", "wb", "r+b"}) {
        file_stream* s = open_file(plain.c_str(), mode);
        ASSERT_NE(s, nullptr) << mode;
        write_file_string(s, "12");
        close_file(s);
    }
    EXPECT_EQ(read_whole_file(plain), "12");
}

}  // namespace
