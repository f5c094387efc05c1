// Test helper: seed corpora of the fuzz targets, written by the unit tests
// from their fixtures.
#include "support/support.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

void add_fuzz_seed(const std::string& target, const std::string& bytes) {
    // Named by content, so runs and parallel tests agree on one file each.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));

    std::filesystem::path dir = std::filesystem::path(BV_FUZZ_SEED_DIR) / target;
    std::filesystem::path path = dir / name;
    std::error_code error;
    if (std::filesystem::exists(path, error)) return;
    std::filesystem::create_directories(dir, error);
    char temporary_name[48];
    std::snprintf(temporary_name, sizeof temporary_name, ".%s.%ld", name, static_cast<long>(getpid()));
    std::filesystem::path temporary = dir / temporary_name;
    {
        std::ofstream out(temporary, std::ios::binary);
        out << bytes;
    }
    std::filesystem::rename(temporary, path, error);
}
