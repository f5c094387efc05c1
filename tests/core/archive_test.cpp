// The file index and data archives: which file a data name opens, archive
// headers good and bad, member windows, the list of names, descriptions,
// renames, and names that must not lead out of the search folders. The
// index is built once per process, so every case runs in a child.
#include "core/data_files.h"
#include "core/messages.h"
#include "core/search_folders.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lays out scratch home and data folders with loose files and archives, then asks the file layer
// for names and compares what comes back. Most cases do the asking in a child, which folds
// contents, return codes and messages into one string for the parent to match. The fixtures must
// be on disk before the child builds its index. The index and the message ring belong to the
// process, so printed and listed_names are called inside the child, while files left on disk are
// checked from the parent afterwards.
struct member {
    std::string path;
    std::string data;
};

// Members a = "xyz" and b = "BB" give "3 a\n2 b\n-\nxyzBB". Offsets are not stored: a member
// starts where the sizes before it add up to, so header lines and data must keep the same order.
// Paths go in unchecked, which lets cases write bad ones.
std::string archive_bytes(const std::vector<member>& members) {
    std::string header, data;
    for (const member& m : members) {
        header += std::to_string(m.data.size()) + " " + m.path + "\n";
        data += m.data;
    }
    return header + "-\n" + data;
}

// Writes an archive fixture and offers it to the archive fuzz target.
void write_archive(const std::string& path, const std::string& bytes) {
    write_whole_file(path, bytes);
    add_fuzz_seed("archive", bytes);
}

std::string gzip_of(const std::string& text) {
    std::string dir = make_scratch_dir("archive-gzip");
    write_whole_file(dir + "/d", text);
    // gzip replaces d with d.gz. -n leaves out the name and time, so equal text packs to equal
    // bytes, and -f overwrites a d.gz from an earlier run. A failure yields an empty string, which
    // callers must assert against.
    std::string command = "gzip -n -f '" + dir + "/d'";
    if (std::system(command.c_str()) != 0) return "";
    return read_whole_file(dir + "/d.gz");
}

// Searches the whole ring, not just the newest line, so a case that checks several messages in
// turn has to clear the ring between them.
bool printed(const char* text) {
    for (const auto& line : message_ring)
        if (std::strstr(line, text)) return true;
    return false;
}

// The names come as an array ended by a null pointer; a null list gives an empty string. Each name
// is followed by a semicolon, so a search for "x;" matches only at the end of a name.
std::string listed_names() {
    std::string out;
    if (const char* const* names = list_data_files())
        for (; *names; ++names) out += std::string(*names) + ";";
    return out;
}

// The name desc exists both loose and as a member, and the loose text must win; other exists only
// in the archive. The last read, in capitals, shows that lookup ignores case.
TEST(FileIndex, LooseFilesBeatArchiveMembers) {
    scratch_search_folders f = use_scratch_search_folders("index-loose");
    write_whole_file(f.data + "tracks/x/desc", "loose");
    write_archive(f.data + "zzzz.wqa", archive_bytes({{"tracks/x/desc", "member"}, {"tracks/x/other", "only member"}}));
    EXPECT_EQ(text_from_child([] {
                  return read_through_file_layer("@tracks/x/desc") + "|" + read_through_file_layer("@tracks/x/other") + "|" +
                         read_through_file_layer("@TRACKS/X/Other");
              }),
              "loose|only member|only member");
}

// font.png is in a.wqa and zzzz.wqa, and the earlier archive name wins although zzzz.wqa was
// written first. The two b archives differ only in case, so for sky.png the folder decides and
// home wins, as it does for the loose x.
TEST(FileIndex, ArchiveNamesDecideAndTheHomeFolderComesFirst) {
    scratch_search_folders f = use_scratch_search_folders("index-order");
    write_archive(f.data + "zzzz.wqa", archive_bytes({{"font.png", "from zzzz"}, {"sky.png", "zzzz sky"}}));
    write_archive(f.data + "a.wqa", archive_bytes({{"font.png", "from a"}}));
    write_archive(f.data + "b.wqa", archive_bytes({{"sky.png", "data b sky"}}));
    write_archive(f.home + "B.WQA", archive_bytes({{"sky.png", "home B sky"}}));
    write_whole_file(f.home + "x", "home x");
    write_whole_file(f.data + "x", "data x");
    EXPECT_EQ(text_from_child([] { return read_through_file_layer("@font.png") + "|" + read_through_file_layer("@sky.png") + "|" + read_through_file_layer("@x"); }),
              "from a|home B sky|home x");
}

// Inside one archive the plain y beats y.gz. Across archives the archive's name counts first, so z
// comes from the packed member of a.wqa and not from the plain one in b.wqa.
TEST(FileIndex, GzipMembersServeTheNameWithoutGz) {
    scratch_search_folders f = use_scratch_search_folders("index-gzip");
    const std::string packed = gzip_of("inflated text\n");
    ASSERT_FALSE(packed.empty());
    // A member after the packed one must not be read as its input.
    write_archive(f.data + "zzzz.wqa", archive_bytes({{"x.gz", packed}, {"y", "plain y"}, {"y.gz", packed},
                                                         {"after", "after"}}));
    write_archive(f.data + "a.wqa", archive_bytes({{"z.gz", packed}}));
    write_archive(f.data + "b.wqa", archive_bytes({{"z", "plain z"}}));
    EXPECT_EQ(text_from_child([] {
                  return read_through_file_layer("@x") + "|" + read_through_file_layer("@y") + "|" + read_through_file_layer("@z") + "|" + read_through_file_layer("@after");
              }),
              "inflated text\n|plain y|inflated text\n|after");
}

TEST(FileIndex, HeaderGivesOffsetsAndWindows) {
    scratch_search_folders f = use_scratch_search_folders("index-offsets");
    // The bytes after the last member's size, here TAIL, belong to no member and must not show up
    // in a.
    write_archive(f.data + "one.wqa", "3 a\n-\nxyzTAIL");
    // Leading blanks and a plus sign are accepted before the size, a colon serves as the
    // separator, and the doubled slash is folded into one. The sizes 2, 0, 3 and 2 cut the data
    // into BB, nothing, COL and cr. The carriage return stays part of the last name, so asking for
    // cr without it finds nothing.
    write_archive(f.data + "two.wqa",
                     "  +2 b//c\n0 empty\n3:colon\n2 cr\r\n-\n"
                     "BBCOLcr");
    EXPECT_EQ(text_from_child([] {
                  return read_through_file_layer("@a") + "|" + read_through_file_layer("@b/c") + "|" + read_through_file_layer("@empty") + "|" +
                         read_through_file_layer("@colon") + "|" + read_through_file_layer("@cr\r") + "|" + read_through_file_layer("@cr");
              }),
              "xyz|BB||COL|cr|<none>");
}

// The member n lies directly behind m, so a read that ran past the window would return its text
// instead of stopping.
TEST(FileIndex, MemberReadsStopAtTheMembersEnd) {
    scratch_search_folders f = use_scratch_search_folders("index-window");
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += static_cast<char>('A' + i % 26);
    write_archive(f.data + "zzzz.wqa", archive_bytes({{"m", hundred}, {"n", "next member"}}));
    EXPECT_EQ(text_from_child([] {
                  file_handle stream(open_file("@m", "rb"));
                  if (!stream) return std::string("no stream");
                  unsigned char buffer[500];
                  // The buffer asks for 500 bytes and gets the member's 100, and the next
                  // character read gives -1. Seeking to 100, the end itself, is refused with 0,
                  // while 99 is accepted. The character there is 'A' + 99 % 26, which is V, and
                  // after it comes the end again.
                  std::string out = std::to_string(read_file_bytes(stream.get(), buffer)) + ",";
                  out += std::to_string(read_file_char(stream.get())) + ",";
                  out += std::to_string(seek_file(stream.get(), 100)) + ",";
                  out += std::to_string(seek_file(stream.get(), 99)) + ",";
                  out += static_cast<char>(read_file_char(stream.get()));
                  out += "," + std::to_string(read_file_char(stream.get()));
                  return out;
              }),
              "100,-1,0,1,V,-1");
}

TEST(FileIndex, GzipMemberCutShortStopsAtItsEnd) {
    scratch_search_folders f = use_scratch_search_folders("index-gzip-cut");
    // Incompressible, so that the cut leaves part of the text undecoded, and
    // longer than one 16 KiB input block on either side of the cut.
    std::string text;
    // The fixed start value makes the text the same on every run. Unsigned arithmetic wraps by
    // definition, and the top byte of each state is taken as the next character.
    for (uint32_t x = 7; text.size() < 100000;) {
        x = x * 1103515245u + 12345u;
        text += static_cast<char>(x >> 24);
    }
    const std::string packed = gzip_of(text);
    // Confirms that the text hardly shrank. If it had packed well, the first 40000 bytes could
    // hold the whole text and the cut would test nothing.
    ASSERT_GT(packed.size(), 90000u);
    const size_t cut = 40000;
    // The rest of the stream follows as the next member: it must not be read as this one's input.
    write_archive(f.data + "zzzz.wqa", archive_bytes({{"x.gz", packed.substr(0, cut)}, {"rest", packed.substr(cut)}}));
    const std::string read = text_from_child([] { return read_through_file_layer("@x"); });
    // With next to no compression, 40000 packed bytes hold a little under 40000 characters.
    // Anything from 40000 up would mean input was taken from the next member, and too little would
    // mean decoded text was thrown away. What was read must also be a true beginning of the text.
    EXPECT_GT(read.size(), cut / 2);
    EXPECT_LT(read.size(), size_t{cut});
    EXPECT_EQ(read, text.substr(0, read.size()));
}

struct bad_header_case {
    const char* what;
    std::string bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// bad_header_case. It prints the short label in place of the raw bytes.
void PrintTo(const bad_header_case& c, std::ostream* os) {
    *os << c.what;
}

class BadArchiveHeader : public ::testing::TestWithParam<bad_header_case> {};

// a.wqa comes before b.wqa, so its font.png would win if any of it were accepted. In most cases
// its first line is well formed, and getting "from b" shows that one bad line drops the whole
// archive, not just the lines from there on.
TEST_P(BadArchiveHeader, ContributesNothing) {
    scratch_search_folders f = use_scratch_search_folders("index-bad");
    write_archive(f.data + "a.wqa", GetParam().bytes);
    write_archive(f.data + "b.wqa", archive_bytes({{"font.png", "from b"}}));
    EXPECT_EQ(text_from_child([] {
                  std::string out = read_through_file_layer("@font.png") + "|";
                  out += read_through_file_layer("@only_a") + "|";
                  return out + (printed("Bad header in data archive") ? "reported" : "silent");
              }),
              "from b|<none>|reported");
}

// Each case but the empty file opens with a valid font.png line and then breaks one rule. The
// overlong line is 2 + 1021 + 1 = 1024 bytes, one more than LongestHeaderLineIsAccepted allows.
// Tests are named by index because the labels contain spaces, which GoogleTest does not take in
// names.
INSTANTIATE_TEST_SUITE_P(
    Headers, BadArchiveHeader,
    ::testing::Values(bad_header_case{"no end line", "4 font.png\n6 only_a\nfrom a"},
                      bad_header_case{"empty file", ""},
                      bad_header_case{"not a number", "4 font.png\nsix only_a\n-\nfromonly_a"},
                      bad_header_case{"negative size", "4 font.png\n-6 only_a\n-\nfromonly_a"},
                      bad_header_case{"past the end", "4 font.png\n600 only_a\n-\nfromonly_a"},
                      bad_header_case{"too large", "4 font.png\n99999999999 only_a\n-\nfromonly_a"},
                      bad_header_case{"no separator", "4 font.png\n6\n-\nfromonly_a"},
                      bad_header_case{"end line not ended", "4 font.png\n6 only_a\n-"},
                      bad_header_case{"line too long",
                                      "4 font.png\n6 only_a\n4 " + std::string(1021, 'p') + "\n-\nfromonly_apppp"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(FileIndex, ArchiveNameInTheMessageCannotForgeLines) {
    scratch_search_folders f = use_scratch_search_folders("index-bad-name");
    // The file name carries a line break followed by a made-up time stamp, and an escape sequence
    // that clears a terminal. Both control characters must reach the message as question marks, so
    // it stays one line.
    write_archive(f.data + "bad\n[0:00:00.00] forged\x1b[2J.wqa", "no header");
    EXPECT_EQ(text_from_child([&] {
                  build_file_index();
                  // message_ring_next is the slot to be written next, so the newest line is one
                  // before it. Adding the ring size first keeps the index from going negative when
                  // next is 0.
                  return std::string(message_ring[(message_ring_next + message_ring_size - 1) % message_ring_size]);
              }),
              ring_line("Bad header in data archive " + f.data + "bad?[0:00:00.00] forged?[2J.wqa: it is not used"));
}

TEST(FileIndex, ArchiveMemberCountIsCapped) {
    scratch_search_folders f = use_scratch_search_folders("index-member-cap");
    // Writes n - 1 empty members named e and one last member of four bytes, so the header has
    // exactly n entries and the last starts at offset 0.
    auto empty_members = [](int n, const std::string& last) {
        std::string header;
        for (int i = 1; i < n; ++i) header += "0 e\n";
        return header + "4 " + last + "\n-\ndata";
    };
    // These go through write_whole_file, so such large headers are not added to the fuzz seeds.
    // a.wqa sits exactly on the limit and is used; b.wqa has one member more and is dropped as a
    // whole, so even in_b is not found.
    write_whole_file(f.data + "a.wqa", empty_members(65536, "in_a"));
    write_whole_file(f.data + "b.wqa", empty_members(65537, "in_b"));
    EXPECT_EQ(text_from_child([&] {
                  std::string out = read_through_file_layer("@in_a") + "|" + read_through_file_layer("@in_b") + "|";
                  // Only the first 40 characters of the folder path are matched, so the check does
                  // not depend on how the rest of a long path is printed.
                  return out + (printed(("More than 65536 members in data archive " + f.data.substr(0, 40)).c_str())
                                    ? "reported"
                                    : "silent");
              }),
              "data|<none>|reported");
}

TEST(FileIndex, LinkLoopsAndDeepFoldersEndTheWalk) {
    scratch_search_folders f = use_scratch_search_folders("index-loops");
    write_whole_file(f.home + "x", "x");
    write_whole_file(f.home + "sub/y", "y");
    // Two links to "." make an endless tree; one to the parent loops through it.
    fs::create_symlink(".", f.home + "loop1");
    fs::create_symlink(".", f.home + "loop2");
    fs::create_symlink("..", f.home + "sub/up");
    std::string deep = f.data;
    // Puts one file at each depth from 1 to 40, named after its depth, so the listing shows how
    // far the walk went.
    for (int depth = 1; depth <= 40; ++depth) {
        deep += "d/";
        write_whole_file(deep + "f" + std::to_string(depth), "");
    }
    const std::string twenty = [] {
        std::string name;
        for (int i = 0; i < 20; ++i) name += "d/";
        return name + "f20";
    }();
    child_result r = run_in_child([&] {
        // If the walk never ends, the alarm signal kills the child after a minute and the exit
        // status check fails, instead of the test hanging.
        alarm(60);
        std::string names = listed_names();
        std::string out;
        for (const char* name : {"x;", "sub/y;", "loop1/", "loop2/", "sub/up/"})
            out += names.find(name) != std::string::npos ? "+" : "-";
        out += names.find(twenty + ";") != std::string::npos ? "+" : "-";
        out += names.find("f40;") != std::string::npos ? "+" : "-";
        out += printed("Folder nested too deeply, not indexed: ") ? " reported" : " silent";
        std::fputs(out.c_str(), stdout);
    });
    EXPECT_EQ(r.exit_status, 0) << "the walk did not end";
    // The signs follow the order of the checks: x and sub/y are listed, nothing below the three
    // links is, f20 is listed and f40 is not. The depth limit therefore lies somewhere from 20 to
    // 39, and passing it is reported.
    EXPECT_EQ(r.out, "++---+- reported");
}

TEST(FileIndex, LongestHeaderLineIsAccepted) {
    scratch_search_folders f = use_scratch_search_folders("index-long-line");
    const std::string name(1020, 'p');  // "4 " + 1,020 bytes + "\n": 1,023 bytes
    // One byte more is refused by the "line too long" case, so the two together fix the limit.
    // Such a name is possible only inside an archive, as it is too long for a single file name on
    // disk.
    write_archive(f.data + "zzzz.wqa", "4 " + name + "\n-\ndata");
    EXPECT_EQ(text_from_child([&] { return read_through_file_layer("@" + name); }), "data");
}

TEST(FileIndex, UnsafeMemberPathsAreLeftOut) {
    scratch_search_folders f = use_scratch_search_folders("index-unsafe-members");
    // The five refused members have 1, 2, 3, 4 and 5 bytes, so good starts at offset 15. Reading
    // it correctly shows that a left-out member still counts towards the offsets. The explicit
    // length of 8 keeps the zero byte and what follows it in the name.
    write_archive(f.data + "zzzz.wqa",
                     archive_bytes({{"../evil", "1"}, {"/abs", "22"}, {"a/../../b", "333"}, {"c:\\x", "4444"},
                                    {std::string("nul\0name", 8), "55555"}, {"good", "good data"}}));
    EXPECT_EQ(text_from_child([] {
                  std::string out = listed_names() + "|";
                  out += read_through_file_layer("@good") + "|";
                  return out + (printed("Refused file name") ? "reported" : "silent");
              }),
              "good;zzzz.wqa;|good data|reported");
}

TEST(FileIndex, UnsafeDataNamesAreRefused) {
    scratch_search_folders f = use_scratch_search_folders("index-unsafe-names");
    // f.data ends in a slash, so the first parent_path only strips that and the second goes up a
    // folder. The file placed there is what "../secret" would reach from the data folder.
    const std::string root = fs::path(f.data).parent_path().parent_path().string();
    write_whole_file(root + "/secret", "secret");
    write_whole_file(f.data + "sub/file", "inside");
    EXPECT_EQ(text_from_child([&] {
                  std::string out;
                  for (const char* name : {"@../secret", "@sub/../../secret", "@sub/..", "@..\\secret", "@/etc/hostname",
                                           "@c:secret", "@"}) {
                      // Without clearing, the message for the first name would satisfy the check
                      // for all later ones. An exclamation mark stands for a reported refusal, a
                      // question mark for a silent one.
                      clear_message_ring();
                      out += read_through_file_layer(name);
                      out += printed("Refused file name") ? "!;" : "?;";
                  }
                  // Writing is held to the same rule as reading, and the parent confirms below
                  // that no escape file appeared.
                  for (const char* name : {"@../escape", "@sub/../../escape", "@../xdg/escape"}) {
                      file_stream* stream = open_file(name, "wb");
                      out += stream ? "written;" : "refused;";
                      if (stream) close_file(stream);
                  }
                  out += std::to_string(rename_home_file("@../secret", "@taken")) + ";";
                  // An ordinary path still works after the refusals, and a leading "./" or a
                  // doubled slash is no reason to refuse it.
                  out += read_through_file_layer("@sub/file") + ";" + read_through_file_layer("@./sub//file");
                  return out;
              }),
              "<none>!;<none>!;<none>!;<none>!;<none>!;<none>!;<none>!;refused;refused;refused;0;inside;inside");
    EXPECT_FALSE(fs::exists(root + "/escape"));
    EXPECT_FALSE(fs::exists(root + "/xdg/escape"));
    EXPECT_EQ(read_whole_file(root + "/secret"), "secret");
}

TEST(FileIndex, NamesTooLongFailInsteadOfBeingCut) {
    scratch_search_folders f = use_scratch_search_folders("index-too-long");
    // A file whose path is the first 511 characters of the long name's path,
    // in folders of at most 200 characters (within NAME_MAX) whatever the
    // length of the scratch folder's own path.
    ASSERT_LT(f.home.size(), 300u);
    std::string cut;
    // The assertion on f.home keeps this above 211, so the unsigned subtraction cannot wrap. With
    // a home path of 60 characters, left is 451: two folders of 200 plus their slashes leave 49
    // for the file name.
    size_t left = 511 - f.home.size();
    while (left > 201) {
        cut += std::string(200, 'a') + "/";
        left -= 201;
    }
    cut += std::string(left, 'b');
    // Nine characters more make a path of 520. If it were cut to 511 it would name the file just
    // written, so the write would overwrite that file and the read would return "cut".
    const std::string name = cut + "zzzzzzzzz";
    write_whole_file(f.home + cut, "cut");
    ASSERT_EQ((f.home + cut).size(), 511u);
    EXPECT_EQ(text_from_child([&] {
                  file_stream* written = open_file(("@" + name).c_str(), "wb");
                  std::string out = written ? "written|" : "refused|";
                  if (written) close_file(written);
                  return out + read_through_file_layer("@" + name);
              }),
              "refused|<none>");
    EXPECT_EQ(read_whole_file(f.home + cut), "cut");
}

TEST(FileIndex, NewFilesAreWrittenInTheHomeFolder) {
    scratch_search_folders f = use_scratch_search_folders("index-new-file");
    write_whole_file(f.data + "existing", "e");
    EXPECT_EQ(text_from_child([] {
                  // Listing first forces the index to be built before the new file exists. The
                  // file can then be read back at once, yet the second listing is unchanged,
                  // because writing does not add to the index.
                  std::string out = listed_names() + "|";
                  file_stream* stream = open_file("@demos/new.txt", "wb");
                  if (!stream) return std::string("not opened");
                  write_file_string(stream, "fresh");
                  close_file(stream);
                  return out + read_through_file_layer("@demos/new.txt") + "|" + listed_names();
              }),
              "existing;|fresh|existing;");
    // The demos folder did not exist before, so opening for writing must also create missing
    // folders, and only under home.
    EXPECT_EQ(read_whole_file(f.home + "demos/new.txt"), "fresh");
    EXPECT_FALSE(fs::exists(f.data + "demos"));
}

TEST(FileIndex, NamesListedOnceAndDescribed) {
    scratch_search_folders f = use_scratch_search_folders("index-list");
    write_whole_file(f.home + "Font.png", "home");
    write_whole_file(f.data + "font.png", "data");
    write_whole_file(f.data + "tracks/x/desc", "d");
    // font.png now exists three times, differing in case, and must be listed once, under the home
    // spelling. The expected list is sorted without regard to case, which puts Font.png between
    // abcd and tracks.
    write_archive(f.data + "zzzz.wqa", archive_bytes({{"font.png", "member"}, {"abc", "m"}, {"abcd", "m"}}));
    EXPECT_EQ(text_from_child([] {
                  std::string out = listed_names() + "|";
                  char buffer[8];
                  int font = find_index_entry("FONT.PNG");
                  // The buffer holds seven characters and the terminating zero, so the description
                  // is cut to "Font.pn" and the call still returns 1. Indices outside the list,
                  // such as -1 and 1000, return 0.
                  out += std::to_string(describe_file_entry(font, buffer, sizeof buffer)) + ":" + buffer + "|";
                  char whole[512];
                  describe_file_entry(font, whole, sizeof whole);
                  out += std::string(whole) + "|";
                  out += std::to_string(describe_file_entry(-1, whole, sizeof whole));
                  out += std::to_string(describe_file_entry(1000, whole, sizeof whole)) + "|";
                  // These two names sort after the last entry and before the first, so the lookup
                  // is tried past both ends of the list.
                  out += std::to_string(find_index_entry("zzzz.wqb")) + std::to_string(find_index_entry("0")) + "|";
                  return out;
              }),
              "abc;abcd;Font.png;tracks/x/desc;zzzz.wqa;|1:Font.pn|Font.png -> " + f.home + "Font.png|00|-1-1|");
}

TEST(FileIndex, EmptyIndexFindsNothing) {
    use_scratch_search_folders("index-empty");
    EXPECT_EQ(text_from_child([] {
                  // Built explicitly so that listing, lookup and reading all meet an index that
                  // exists but has no entries.
                  build_file_index();
                  std::string names = listed_names();
                  return names + "|" + std::to_string(find_index_entry("a")) + "|" + read_through_file_layer("@a");
              }),
              "|-1|<none>");
}

TEST(FileIndex, RenameInTheHomeFolder) {
    scratch_search_folders f = use_scratch_search_folders("index-rename");
    write_whole_file(f.home + "demos/a", "A");
    write_whole_file(f.home + "demos/b", "B");
    write_whole_file(f.home + "demos/c", "C");
    // The first rename replaces the existing b and returns 1; the second has no source and returns
    // 0.
    EXPECT_EQ(text_from_child([] {
                  return std::to_string(rename_home_file("@demos/a", "@demos/b")) +
                         std::to_string(rename_home_file("@demos/missing", "@demos/c"));
              }),
              "10");
    EXPECT_FALSE(fs::exists(f.home + "demos/a"));
    EXPECT_EQ(read_whole_file(f.home + "demos/b"), "A");
    EXPECT_FALSE(fs::exists(f.home + "demos/c"));  // the target goes even when the source is missing
}

// Calls the check directly and needs no index, so it runs without a child. Dots are refused only
// when a path component is exactly "..", so "a..b", "..a" and "a/..." pass, and a single letter
// fails only with a colon after it.
TEST(FileIndex, SafeDataNames) {
    for (const char* name : {"a", "tracks/x/desc", "./a", "a..b", "..a", "a/...", "setups/My Setup", "c"})
        EXPECT_TRUE(is_safe_data_name(name)) << name;
    // string_view carries the length, so the name with a zero byte arrives whole; as a C string it
    // would end at "a" and be accepted.
    for (std::string_view name : {std::string_view(""), std::string_view(".."), std::string_view("a/.."),
                                  std::string_view("../a"), std::string_view("a/../b"), std::string_view("/a"),
                                  std::string_view("a\\b"), std::string_view("C:a"), std::string_view("z:"),
                                  std::string_view("a\0b", 3)})
        EXPECT_FALSE(is_safe_data_name(name)) << name;
}

}  // namespace
