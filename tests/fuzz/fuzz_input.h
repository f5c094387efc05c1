// Helpers for the fuzz targets: the input as a file that the game's readers
// open by path (a memory file, rewritten for every input) or by a data name
// linked to it, fixture files beside it, and a check that a decoded buffer
// can be read to its last byte.
#pragma once

#include "core/file_stream.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Points the search folders at one empty folder, so the file index that the
// first open builds neither scans the machine's folders nor reports on them,
// and returns it: it is the data folder, where a target may put fixture
// files before its first open. fuzz_input_path does this before its first
// input. The folder goes at exit with everything in it.
inline const char* use_empty_search_folders() {
    static char folder[] = "/tmp/brovarra-fuzz-XXXXXX";
    static bool made = false;
    if (made) return folder;
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        std::abort();
    }
    made = true;
    setenv("XDG_DATA_HOME", folder, 1);
    setenv("BV_HOME", folder, 1);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    });
    return folder;
}

// The data folder's file at name (folders made), holding bytes.
inline std::string write_fuzz_fixture(const std::string& name, std::string_view bytes) {
    const std::string path = std::string(use_empty_search_folders()) + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Makes the data folder's file at name a link to the input file, so a
// reader that opens it by its data name reads the current input.
inline void link_fuzz_input(const std::string& name, const char* input_path) {
    const std::string path = std::string(use_empty_search_folders()) + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (symlink(input_path, path.c_str()) != 0) {
        std::perror("symlink");
        std::abort();
    }
}

// Memory file number `file` (0 .. 3), holding exactly these bytes until the
// next call for it; its path stays the same, so a link made once to it
// reads the newest bytes.
inline const char* fuzz_memory_file(int file, const std::uint8_t* data, std::size_t size) {
    static int fds[4] = {-1, -1, -1, -1};
    static char paths[4][64];
    int& fd = fds[file];
    if (fd < 0) {
        use_empty_search_folders();
        fd = memfd_create("fuzz-input", 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        std::snprintf(paths[file], sizeof paths[file], "/proc/self/fd/%d", fd);
    }
    if (ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return paths[file];
}

// The path reads as exactly these bytes until the next call.
inline const char* fuzz_input_path(const std::uint8_t* data, std::size_t size) {
    return fuzz_memory_file(0, data, size);
}

// The input's path, with the data folder's file at name linked to it by
// the first call: for a target whose reader opens one file by its data name.
inline const char* fuzz_input_linked_as(const char* name, const std::uint8_t* data, std::size_t size) {
    static bool linked = false;
    const char* input = fuzz_input_path(data, size);
    if (!linked) {
        link_fuzz_input(name, input);
        linked = true;
    }
    return input;
}

inline file_handle open_fuzz_input(const std::uint8_t* data, std::size_t size) {
    return file_handle(open_file(fuzz_input_path(data, size), "rb"));
}

inline volatile unsigned fuzz_sink;

// Reads every byte, so AddressSanitizer sees a buffer shorter than its
// reader promised.
inline void touch_bytes(const void* buffer, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
    fuzz_sink = sum;
}
