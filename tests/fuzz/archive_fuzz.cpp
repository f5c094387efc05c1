// Fuzz target: arbitrary bytes as the data archive "zzzz.wqa" of the search
// folders; the index is built over it and every data name is read whole.
#include "core/data_files.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool linked = false;
    const char* input = fuzz_input_path(data, size);  // also sets up the empty search folders
    if (!linked) {
        link_fuzz_input("zzzz.wqa", input);  // the archive in the search folder is the input file itself
        linked = true;
    }
    build_file_index();
    if (const char* const* names = list_data_files()) {
        for (; *names; ++names) {
            file_handle stream(open_file(("@" + std::string(*names)).c_str(), "rb"));
            if (!stream) continue;
            unsigned char block[4096];
            while (read_file_bytes(stream.get(), block) > 0) touch_bytes(block, sizeof block);
        }
    }
    char description[64];
    for (int i = 0; describe_file_entry(i, description, sizeof description); ++i) touch_bytes(description, sizeof description);
    release_file_index();
    return 0;
}
