// Fuzz target: arbitrary bytes as a gzip-compressed file, read through the
// gzip layer by block, by line and by byte.
#include "core/file_stream.h"
#include "core/memory.h"
#include "fuzz/fuzz_input.h"

#include <climits>
#include <new>

namespace {

// The input opened as the ".gz" form of a file.
file_handle open_as_gzip(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(fuzz_input_path(data, size), "rb");
    if (!file) return nullptr;
    auto* stream = new (allocate_or_die(sizeof(file_stream))) file_stream;
    if (!attach_file_stream(*stream, file, 0, INT_MAX, 1)) {
        free_memory(stream);
        return nullptr;
    }
    return file_handle(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (file_handle stream = open_as_gzip(data, size)) {
        unsigned char block[3000];
        while (read_file_bytes(stream.get(), block) > 0) touch_bytes(block, sizeof block);
    }
    if (file_handle stream = open_as_gzip(data, size)) {
        char line[100];
        for (int i = 0; i < 100 && read_file_line(stream.get(), line); ++i) peek_file_char(stream.get());
        while (read_file_char(stream.get()) >= 0) {
        }
    }
    return 0;
}
