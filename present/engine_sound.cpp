// Engine sound profiles, the voice set-up of a rider, and the readers of the
// sound description, sound table and raw sample files.
#include "present/engine_sound.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "kevo/kevo.h"
#include "sim/bike.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

rider_voice rider_voices[160];
engine_sound_table* loaded_sound_tables = nullptr;
dyn_array<loaded_sound_sample> loaded_sound_samples;

namespace {

// ---- Built-in profiles ----

constexpr int builtin_wave_length = 1024;
constexpr double pi = 3.14159265358979323846;

float four_stroke_waves[2][builtin_wave_length];  // quarter, full amplitude
float two_stroke_waves[2][builtin_wave_length];
sound_table_cell four_stroke_cells[2];
sound_table_cell two_stroke_cells[2];
engine_sound_table four_stroke_table;
engine_sound_table two_stroke_table;
engine_sound_profile builtin_profiles[3];
bool builtins_made = false;

void make_builtin_table(engine_sound_table& table, sound_table_cell (&cells)[2], float (&waves)[2][builtin_wave_length],
                        const char* name) {
    for (int column = 0; column < 2; ++column)
        cells[column] = {waves[column], builtin_wave_length, 1, nullptr, 0, 0.0f, static_cast<float>(column)};
    table = {nullptr, name, cells, 1, 2};
}

engine_sound_profile make_builtin_profile(const engine_sound_table& table, float firings, float low, float high,
                                          float unused_a, float length, float spread, float reflection) {
    engine_sound_profile p{};
    p.sound_table = &table;
    p.firings_per_revolution = firings;
    p.low_torque = low;
    p.high_torque = high;
    p.unused_a = unused_a;
    p.unused_b = 1.0f;
    p.minimum_rpm = 1000.0f;
    set_engine_profile_pipe(p, length, spread, reflection, 0, 15);
    p.bias[0] = 0.0f;
    p.bias_count = 1;
    p.scale[0] = 1.0f;
    p.scale_count = 1;
    return p;
}

void make_builtin_profiles() {
    if (builtins_made) return;
    for (int k = 0; k < builtin_wave_length; ++k) {
        const double x = k / 1023.0;
        double four = (std::fabs(std::sin(3 * pi * x + 0.5246)) - 0.5) * 0.5;
        double two = 0.0;
        if (x < 0.25) {
            four += std::sin(16 * pi * x) * (1 - 4 * x);
            two = std::sin(8 * pi * x) * (1 - 4 * x);
        }
        four_stroke_waves[1][k] = static_cast<float>(four);
        four_stroke_waves[0][k] = static_cast<float>(four * 0.25);
        two_stroke_waves[1][k] = static_cast<float>(two);
        two_stroke_waves[0][k] = static_cast<float>(two * 0.25);
    }
    make_builtin_table(four_stroke_table, four_stroke_cells, four_stroke_waves, "default_four_stroke");
    make_builtin_table(two_stroke_table, two_stroke_cells, two_stroke_waves, "default_two_stroke");
    builtin_profiles[0] = make_builtin_profile(four_stroke_table, 0.5f, -2.5f, 2.5f, 0.5f, 5.0f, 0.9182072f, -0.85f);
    builtin_profiles[1] = make_builtin_profile(two_stroke_table, 1.0f, -3.5f, 3.5f, 0.75f, 1.75f, 0.3f, -0.75f);
    builtin_profiles[2] = make_builtin_profile(two_stroke_table, 1.0f, -3.5f, 1.5f, 0.75f, 1.75f, 0.3f, -0.75f);
    builtins_made = true;
}

bool is_four_stroke_class(const char* engine_class) {
    if (!engine_class) return true;
    const size_t n = std::strlen(engine_class);
    return n > 0 && engine_class[n - 1] == 'f';
}

// ---- Names ----

// A name from a file: a data name ("@" and a safe relative name) or a safe
// relative path; anything else is refused with the usual line.
bool usable_sound_name(const char* name) {
    std::string_view relative = name;
    if (!relative.empty() && relative.front() == '@') relative.remove_prefix(1);
    if (is_safe_data_name(relative)) return true;
    report_unsafe_data_name(name);
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The sound description file beside the named file: the name with ".braap"
// for its extension, then cut at each "-" of its last component from the
// right; the class default when none opens.
file_stream* open_sound_description(const char* engine_class, const char* name) {
    if (!name || !usable_sound_name(name)) return open_class_default_braap(engine_class);
    const size_t length = std::strlen(name);
    auto* buffer = static_cast<char*>(allocate_or_die(length + sizeof ".braap"));
    std::memcpy(buffer, name, length + 1);
    char* component = std::strrchr(buffer, '/');
    component = component ? component + 1 : buffer;
    file_stream* found = nullptr;
    const auto try_cut_at = [&](char* cut) {
        std::memcpy(cut, ".braap", sizeof ".braap");
        found = open_file(buffer, "rb");
        *cut = '\0';
    };
    if (char* dot = std::strrchr(component, '.')) try_cut_at(dot);
    while (!found) {
        char* dash = std::strrchr(component, '-');
        if (!dash) break;
        try_cut_at(dash);
    }
    free_memory(buffer);
    return found ? found : open_class_default_braap(engine_class);
}

// ---- Sample files ----

void free_samples(float* samples) {
    if (samples) free_memory(samples);
}

// Raw signed 16-bit little-endian mono; a trailing odd byte is ignored.
bool read_sample_file(const char* path, float*& samples, int& count) {
    samples = nullptr;
    count = 0;
    file_handle stream(open_file(path, "rb"));
    if (!stream) return false;
    int capacity = 0, low_byte = -1;
    unsigned char block[16384];
    for (int n; (n = read_file_bytes(stream.get(), block)) > 0;) {
        for (int i = 0; i < n; ++i) {
            if (low_byte < 0) {
                low_byte = block[i];
                continue;
            }
            if (count == capacity) {
                const int grown = capacity ? capacity * 2 : 16384;
                void* more = count < max_sample_file_samples
                                 ? reallocate_memory(samples, sizeof(float) * static_cast<size_t>(grown))
                                 : nullptr;
                if (!more) {
                    free_samples(samples);
                    samples = nullptr;
                    count = 0;
                    return false;
                }
                samples = static_cast<float*>(more);
                capacity = grown;
            }
            const auto value = static_cast<int16_t>(static_cast<uint16_t>(low_byte | block[i] << 8));
            samples[count++] = static_cast<float>(value) / 32768.0f;
            low_byte = -1;
        }
    }
    if (count == 0) {
        free_samples(samples);
        samples = nullptr;
        return false;
    }
    return true;
}

const loaded_sound_sample* find_sample_file(const char* path) {
    for (const loaded_sound_sample& s : loaded_sound_samples)
        if (std::strcmp(s.path, path) == 0) return &s;
    float* samples = nullptr;
    int count = 0;
    if (!read_sample_file(path, samples, count)) return nullptr;
    if (!loaded_sound_samples.data && !loaded_sound_samples.init()) die_out_of_memory();
    if (!loaded_sound_samples.append({intern_string(path), samples, count})) die_out_of_memory();
    return &loaded_sound_samples[loaded_sound_samples.count - 1];
}

// ---- Sound table files ----

void free_table(engine_sound_table* table) {
    if (!table) return;
    if (table->cells)
        for (int i = 0; i < table->rows * table->columns; ++i)
            if (table->cells[i].remap) free_memory(table->cells[i].remap);
    free_memory(table->cells);
    free_memory(table);
}

bool scan_finite_float(file_stream* stream, float& value) {
    return scan_file(stream, " %f", &value) == 1 && std::isfinite(value);
}

// The remap list of one cell, up to its -1.
bool read_remap_list(file_stream* stream, sound_table_cell& cell) {
    dyn_array<unsigned> remap;
    for (;;) {
        int entry = 0;
        if (scan_file(stream, " %d", &entry) != 1 || (entry != -1 && remap.count == max_remap_entries)) {
            remap.release();
            return false;
        }
        if (entry == -1) break;
        if (!remap.append(static_cast<unsigned>(entry))) die_out_of_memory();
    }
    cell.remap = remap.data;
    cell.remap_count = remap.count;
    if (!cell.remap_count && cell.remap) {
        free_memory(cell.remap);
        cell.remap = nullptr;
    }
    return true;
}

bool read_table_cell(file_stream* stream, sound_table_cell& cell, int row, int column) {
    if (!read_remap_list(stream, cell)) {
        print_messagef("(%d, %d) Bad remap entry", row, column);
        return false;
    }
    float cycles = 0;
    char path[1024] = "";
    if (scan_file(stream, " %f %1023s", &cycles, path) != 2 || !usable_sound_name(path)) {
        print_messagef("(%d, %d) Error reading '%.512s'", row, column, path);
        return false;
    }
    const loaded_sound_sample* sample = find_sample_file(path);
    if (!sample) {
        print_messagef("(%d, %d) Error reading '%.512s'", row, column, path);
        return false;
    }
    // Every cycle needs a sample of its own: no cycle length of 0 or less.
    if (!(cycles >= 1.0f) || cycles >= static_cast<float>(sample->sample_count) + 1.0f) {
        print_messagef("(%d, %d) Bad cycle count for '%.512s'", row, column, path);
        return false;
    }
    cell.samples = sample->samples;
    cell.sample_count = sample->sample_count;
    cell.cycles = static_cast<int>(cycles);
    for (int i = 0; i < cell.remap_count; ++i) cell.remap[i] %= static_cast<unsigned>(cell.cycles);
    return true;
}

engine_sound_table* read_sound_table(const char* path) {
    if (!usable_sound_name(path)) return nullptr;
    file_handle stream(open_file(path, "rb"));
    if (!stream) return nullptr;
    int rows = 0, columns = 0;
    if (scan_file(stream.get(), "SOUNDTABLE %d %d", &rows, &columns) != 2 || rows < 1 || columns < 1 ||
        rows > max_sound_table_cells / columns)
        return nullptr;
    auto* table = static_cast<engine_sound_table*>(allocate_or_die(sizeof(engine_sound_table)));
    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    *table = {nullptr, intern_string(path), static_cast<sound_table_cell*>(allocate_or_die(sizeof(sound_table_cell) * cells)),
              rows, columns};
    std::memset(static_cast<void*>(table->cells), 0, sizeof(sound_table_cell) * cells);
    bool ok = true;
    for (int row = 0; ok && row < rows; ++row) {
        float value = 0;
        ok = scan_finite_float(stream.get(), value);
        for (int column = 0; column < columns; ++column) table->cells[row * columns + column].row_value = value;
    }
    for (int column = 0; ok && column < columns; ++column) {
        float value = 0;
        ok = scan_finite_float(stream.get(), value);
        for (int row = 0; row < rows; ++row) table->cells[row * columns + column].column_value = value;
    }
    for (int row = 0; ok && row < rows; ++row)
        for (int column = 0; ok && column < columns; ++column)
            ok = read_table_cell(stream.get(), table->cells[row * columns + column], row, column);
    if (ok) return table;
    free_table(table);
    return nullptr;
}

// ---- Sound description lines ----

// The text after keyword when the line holds it after optional blanks and
// before a blank or its end; null otherwise.
const char* after_keyword(const char* line, const char* keyword) {
    while (is_blank(*line)) ++line;
    const size_t n = std::strlen(keyword);
    if (std::strncmp(line, keyword, n) != 0) return nullptr;
    line += n;
    return *line == '\0' || is_blank(*line) ? line : nullptr;
}

// Up to 100 finite numbers, one after another, until one does not read.
int read_number_list(const char* text, float (&list)[sound_list_capacity]) {
    int count = 0;
    while (count < sound_list_capacity) {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end == text || !std::isfinite(static_cast<float>(value))) break;
        list[count++] = static_cast<float>(value);
        text = end;
    }
    return count;
}

// A "%f" value that replaces the setting only when it is finite.
void read_setting(const char* line, const char* pattern, float& setting) {
    float value = 0;
    if (std::sscanf(line, pattern, &value) == 1 && std::isfinite(value)) setting = value;
}

void read_pipe_line(engine_sound_profile& profile, const char* line) {
    float length = 5.0f, spread = 0.9182072f, reflection = -0.85f;
    int first = 0, last = 15;
    if (std::sscanf(line, "pipe %f %f %f %d %d", &length, &spread, &reflection, &first, &last) < 1) return;
    if (!std::isfinite(length) || !std::isfinite(spread) || !std::isfinite(reflection)) return;
    set_engine_profile_pipe(profile, length, spread, reflection, first, last);
}

void read_table_line(engine_sound_profile& profile, const char* rest) {
    while (is_blank(*rest)) ++rest;
    std::string_view path = rest;
    while (!path.empty() && is_blank(path.back())) path.remove_suffix(1);
    char name[1024];
    const size_t n = path.size() < sizeof name ? path.size() : sizeof name - 1;
    std::memcpy(name, path.data(), n);
    name[n] = '\0';
    if (const engine_sound_table* table = load_sound_table(name)) profile.sound_table = table;
    else print_messagef("Error reading '%.512s'", name);
}

}  // namespace

// ---- Interfaces ----

const engine_sound_profile& builtin_engine_profile(int which) {
    make_builtin_profiles();
    return builtin_profiles[which < 0 || which > 2 ? 0 : which];
}

void set_engine_profile_pipe(engine_sound_profile& profile, float length, float spread, float reflection, int first,
                             int last) {
    first = first < 0 ? 0 : first > 15 ? 15 : first;
    last = last < first ? first : last > 15 ? 15 : last;
    const float m = length < spread ? length : spread;
    const int n = last - first;
    float gain = reflection / static_cast<float>(n + 1);
    if (!std::isfinite(gain)) gain = 0.0f;
    for (int i = first; i <= last; ++i) {
        const int j = i - first;
        const float x = n == 0 ? 0.0f
                               : static_cast<float>(j) + static_cast<float>(j * j) / static_cast<float>(n * n);
        float d = 2.0f * 44100.0f * (length - m * x / static_cast<float>(n + 1)) / speed_of_sound;
        // A delay the ring cannot hold reads as far back as it can.
        if (!(d >= 0.0f)) d = 0.0f;
        if (d > static_cast<float>(voice_ring_length - 1)) d = static_cast<float>(voice_ring_length - 1);
        profile.tap_gains[i] = gain;
        profile.tap_delays[i] = voice_ring_length - static_cast<int>(d);
    }
}

const engine_sound_table* load_sound_table(const char* path) {
    for (const engine_sound_table* t = loaded_sound_tables; t; t = t->next)
        if (std::strcmp(t->name, path) == 0) return t;
    engine_sound_table* table = read_sound_table(path);
    if (!table) return nullptr;
    table->next = loaded_sound_tables;
    loaded_sound_tables = table;
    return table;
}

void read_sound_description(engine_sound_profile& profile, file_stream* stream) {
    char line[1024];
    while (read_file_line(stream, line)) {
        if (char* comment = std::strchr(line, '#')) *comment = '\0';
        if (std::strncmp(line, "pipe", 4) == 0) {
            read_pipe_line(profile, line);
        } else if (std::strncmp(line, "minrpm", 6) == 0) {
            read_setting(line, "minrpm %f", profile.minimum_rpm);
        } else if (std::strncmp(line, "lowtorque", 9) == 0) {
            read_setting(line, "lowtorque %f", profile.low_torque);
        } else if (std::strncmp(line, "hightorque", 10) == 0) {
            read_setting(line, "hightorque %f", profile.high_torque);
        } else if (const char* rest = after_keyword(line, "bias")) {
            profile.bias_count = read_number_list(rest, profile.bias);
        } else if (const char* rest = after_keyword(line, "scale")) {
            profile.scale_count = read_number_list(rest, profile.scale);
        } else if (const char* rest = after_keyword(line, "soundtable")) {
            read_table_line(profile, rest);
        }
    }
}

file_stream* open_class_default_braap(const char* engine_class) {
    if (!engine_class) return nullptr;
    static constexpr const char* defaults[][2] = {{"50", "@default50.braap"},
                                                   {"125", "@default125.braap"},
                                                   {"250f", "@default250f.braap"},
                                                   {"250", "@default250.braap"},
                                                   {"450f", "@default450f.braap"}};
    for (const auto& entry : defaults)
        if (std::strcmp(engine_class, entry[0]) == 0) return open_file(entry[1], "rb");
    return nullptr;
}

file_stream* open_default_braap(const bike* b) {
    return open_class_default_braap(b ? get_rider_bike_class(*b) : nullptr);
}

void free_rider_voice(rider_voice& voice) {
    if (voice.sample) kevo_free_sample(voice.sample);
    voice.sample = nullptr;
}

void setup_engine_voice(rider_voice& voice, const char* engine_class, const char* sound_name) {
    make_builtin_profiles();
    if (voice.sample && audio_device) free_rider_voice(voice);
    voice.sample = nullptr;
    if (audio_device) {
        static const std::vector<uint8_t> silence(voice_ring_length, 128);
        voice.sample = kevo_create_sample(audio_device, silence, 0);
        if (voice.sample) {
            kevo_set_sample_loop(voice.sample, 1);
            kevo_set_sample_volume(voice.sample, 0);
            kevo_play_sample(voice.sample);
        }
    }
    std::memset(voice.ring, 0, sizeof voice.ring);
    voice.write_index = 11025;
    voice.phase = 0;
    voice.cycle_counter = 0;
    voice.firing_frequency = 10.0f;
    voice.last_rpm = 1000.0f;

    engine_sound_profile& profile = voice.profile;
    if (engine_class && std::strcmp(engine_class, "50") == 0) profile = builtin_profiles[2];
    else if (is_four_stroke_class(engine_class)) profile = builtin_profiles[0];
    else profile = builtin_profiles[1];

    if (file_stream* description = open_sound_description(engine_class, sound_name)) {
        set_engine_profile_pipe(profile, 1.0f, 1.0f, 0.0f, 0, 15);
        read_sound_description(profile, description);
        close_file(description);
    }
    if (profile.bias_count == 0) {
        profile.bias[0] = 0.0f;
        profile.bias_count = 1;
    }
    if (profile.scale_count == 0) {
        profile.scale[0] = 1.0f;
        profile.scale_count = 1;
    }
    const sound_table_cell& first = profile.sound_table->cells[0];
    for (voice_cursor& cursor : voice.cursors) cursor = {first.samples, first.sample_count, 0.0f, 0, 0};
}

void setup_rider_engine_sound(rider_voice& voice, const bike* b, const char* skin_path) {
    const char* name = skin_path ? skin_path : b ? get_rider_bike_texture_name(*b) : nullptr;
    setup_engine_voice(voice, b ? get_rider_bike_class(*b) : nullptr, name);
}

void free_engine_sound_profiles() {
    while (engine_sound_table* table = loaded_sound_tables) {
        loaded_sound_tables = table->next;
        free_table(table);
    }
    for (loaded_sound_sample& s : loaded_sound_samples) free_samples(s.samples);
    loaded_sound_samples.release();
}
