// Engine sound tests: one data folder per test program holding the default
// engine sound files, and fixture files written into it by data name.
#pragma once

#include "present/engine_sound.h"
#include "support/support.h"
#include "tools/engine_sounds.h"

#include <filesystem>
#include <string>
#include <vector>

// Call before anything opens a file: it points the search folders here.
inline const std::string& sound_data_folder() {
    static const std::string folder = [] {
        const std::string data = use_scratch_search_folders("engine-sound").data;
        std::vector<data_member> members;
        add_engine_sounds(members);
        for (const data_member& m : members) {
            std::filesystem::create_directories(std::filesystem::path(data + m.name).parent_path());
            write_whole_file(data + m.name, m.bytes);
        }
        return data;
    }();
    return folder;
}

// Writes a file under the data folder; "@" + name finds it.
inline void write_sound_file(const std::string& name, const std::string& bytes) {
    const std::string path = sound_data_folder() + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_whole_file(path, bytes);
}

// n samples of one value as a raw sample file.
inline std::string raw_samples(int n, short value = 1000) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        bytes.push_back(static_cast<char>(value & 0xff));
        bytes.push_back(static_cast<char>((value >> 8) & 0xff));
    }
    return bytes;
}
