// The data generator: writes the default game data into a folder and the
// digests the program checks that data against into a source file, which
// the build compiles into the game.
//   bv_generate_data <data folder> <digest source file>
#include "core/ripemd160.h"
#include "core/search_folders.h"
#include "tools/default_data.h"
#include "tools/default_shapes.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// The generator itself never tests game data: the digests it links against
// are unset, and the ones it computes go into the game.
extern const char expected_game_data_digest[] = "0000000000000000000000000000000000000000";
extern const char* const fixed_shape_digests[3] = {"", "", ""};

namespace {

std::string hex(const unsigned char digest[20]) {
    char text[41];
    format_digest_hex(digest, text);
    return text;
}

// Rewrites the file only when its text changes, so an unchanged data set
// does not rebuild the game.
bool write_if_changed(const std::string& path, const std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream old;
    old << in.rdbuf();
    if (in && old.str() == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data folder> <digest source file>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!write_default_data(folder)) return 1;

    unsigned char digest[20];
    if (!digest_archive_head((folder + "/zzzz.wqa").c_str(), digest)) {
        std::fprintf(stderr, "Can't read back %s/zzzz.wqa\n", folder.c_str());
        return 1;
    }
    const std::string shapes = default_shape_set_digest();
    const std::string source =
        "// Made by the data generator: the digests of the game data it wrote.\n"
        "extern const char expected_game_data_digest[] = \"" + hex(digest) + "\";\n"
        "extern const char* const fixed_shape_digests[3] = {\"" + shapes + "\", \"" + shapes + "\", \"" + shapes + "\"};\n";
    if (!write_if_changed(argv[2], source)) {
        std::fprintf(stderr, "Can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
