// Speed of the core services on the start-up path: digesting the first MiB
// of the data archive, and the in-place heap sort used for the file index.
#include "core/memory.h"
#include "core/ripemd160.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

void digest_one_mebibyte(benchmark::State& state) {
    std::vector<unsigned char> data(1 << 20);
    std::mt19937 generator(1);
    for (unsigned char& byte : data) byte = static_cast<unsigned char>(generator());
    for (auto _ : state) {
        ripemd160_state digest;
        init_ripemd160(digest);
        update_ripemd160(digest, data);
        finish_ripemd160(digest);
        benchmark::DoNotOptimize(digest.digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(digest_one_mebibyte);

int compare_ints(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}

void heap_sort_ints(benchmark::State& state) {
    std::vector<int> source(static_cast<size_t>(state.range(0)));
    std::mt19937 generator(2);
    for (int& value : source) value = static_cast<int>(generator());
    for (auto _ : state) {
        std::vector<int> values = source;
        heap_sort(values.data(), static_cast<int>(values.size()), sizeof(int), compare_ints);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(heap_sort_ints)->Arg(1000)->Arg(100000);

}  // namespace
