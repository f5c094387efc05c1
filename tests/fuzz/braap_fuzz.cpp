// Fuzz target: arbitrary bytes as an engine sound description file and, at
// once, as the sound table "@fuzz.soundtable" it may name, beside a few
// sample files; a voice then plays whatever profile came of it.
#include "fuzz/fuzz_input.h"
#include "present/engine_voice.h"

#include <memory>

namespace {

std::string raw_samples(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += std::string{static_cast<char>(i * 37), static_cast<char>(i * 11 - 64)};
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool linked = false;
    const char* input = fuzz_input_path(data, size);
    if (!linked) {
        link_fuzz_input("fuzz.soundtable", input);
        // The sample names the tests' tables use.
        write_fuzz_fixture("bad/s.raw", raw_samples(10));
        write_fuzz_fixture("bad/one.raw", "z");
        write_fuzz_fixture("t/s.raw", raw_samples(100));
        write_fuzz_fixture("voice/one.raw", raw_samples(882));
        linked = true;
    }
    static const std::unique_ptr<rider_voice> voice = std::make_unique<rider_voice>();
    setup_engine_voice(*voice, "250", nullptr);
    if (file_handle stream{open_file(input, "rb")}) read_sound_description(voice->profile, stream.get());
    if (const engine_sound_table* table = load_sound_table("@fuzz.soundtable")) {
        touch_bytes(table->cells, sizeof(sound_table_cell) * static_cast<std::size_t>(table->rows * table->columns));
        voice->profile.sound_table = table;
    }
    // Every cell, at engine speeds and loads around and beyond the table's.
    // A few dozen samples each reach every cell; thousands made the
    // synthesis, not the reading, the cost of an input.
    for (float rpm : {0.0f, 3000.0f, 20000.0f, 1e9f})
        for (float torque : {-100.0f, 0.0f, 100.0f}) synthesise_engine_voice(*voice, rpm, torque, 48);
    free_engine_sound_profiles();
    return 0;
}
