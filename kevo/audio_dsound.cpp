// The DirectSound audio driver, the preferred one: every sample is a buffer
// of its own on the sound card, which mixes, pans and resamples it, so the
// game thread does no mixing. Each sample keeps a private copy of its data.
// The library's linear volume and pan become the card's hundredths of a
// decibel.
#include "kevo/internal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Carries out the library's sample calls on sound card buffers and plays their mix through an SDL
// device. Opening starts a callback that mixes the card's buffers into a float scratch area and
// converts it to 16-bit stereo; closing stops that callback before the buffers are detached. A
// sample pairs one card buffer with a counted data block, which its duplicates share. Volume and
// pan pass through a decibel table on their way to the buffer.
constexpr int stream_rate = 22050;  // the data rate of a variable-rate stream
// Frames the device asks for per callback: about 6 ms at 44100 Hz. The play
// position moves on by this much at a time, so a stream written a little
// ahead of it is always fresh when it is heard.
constexpr int device_frames = 256;

// Hundredths of a decibel for amplitudes in steps of 32. The extra last entry lets kevo_dsound_db
// read k + 1 when k is 1023.
int16_t db_table[1025];
bool db_table_ready = false;

void build_db_table() {
    db_table[0] = -10000;
    for (int i = 1; i < 1024; ++i) {
        // Equals 2000 * log10(i / 1024), so entry 512 is -602. Entry 0 is set by hand because 0
        // has no logarithm.
        const float value = 2000.0f * std::log10(static_cast<float>(i) * (1.0f / 1024.0f) * 100000.0f) - 10000.0f;
        db_table[i] = static_cast<int16_t>(std::trunc(value));
    }
    db_table[1024] = 0;
    db_table_ready = true;
}

}  // namespace

// The device callback: the card's mix, in blocks of the scratch size.
void kevo_dsound_fill_device(void* userdata, Uint8* stream, int length) {
    kevo_dsound_record& record = *static_cast<kevo_dsound_record*>(userdata);
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    size_t samples = static_cast<size_t>(length) / sizeof(int16_t);
    while (samples > 0) {
        // Rounded down to an even count so that a block never splits a left and right pair.
        const size_t count = std::min(samples, record.scratch.size()) & ~size_t{1};
        if (count == 0) break;
        std::span<float> frames(record.scratch.data(), count);
        // Needed for every block, since mixing adds to the frames.
        std::fill(frames.begin(), frames.end(), 0.0f);
        kevo_mix_sound_buffers(record.card, frames);
        // Several loud buffers can add up past 1.0; without the clamp the 16-bit value would
        // overflow.
        for (float value : frames) *out++ = static_cast<int16_t>(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
        samples -= count;
    }
}

namespace {

kevo_dsound_sample* as_sample(kevo_sample* sample) {
    return static_cast<kevo_dsound_sample*>(sample);
}

// Sets both levels whichever one changed, because pan also affects the volume value.
int apply_levels(kevo_dsound_sample& sample) {
    int volume = 0, pan = 0;
    kevo_dsound_levels(sample.volume, sample.pan, volume, pan);
    if (!kevo_set_sound_buffer_volume(*sample.buffer, volume)) return 0;
    return kevo_set_sound_buffer_pan(*sample.buffer, pan);
}

// Also clears up a half-built sample from create_sample, as both release calls accept null. The
// buffer goes first, which takes it out of the mix.
void free_sample(kevo_sample* handle) {
    kevo_dsound_sample* sample = as_sample(handle);
    if (!sample) return;
    kevo_release_sound_buffer(sample->buffer);
    kevo_release_sample_block(sample->data);
    delete sample;
}

kevo_audio* open(kevo_window*) {
    kevo_dsound_record* record = new (std::nothrow) kevo_dsound_record;
    if (!record) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        delete record;
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = record->card.rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = device_frames;
    want.callback = kevo_dsound_fill_device;
    want.userdata = record;
    // Room for one callback's stereo frames, 512 floats. It has to be sized before the device is
    // started.
    record->scratch.assign(static_cast<size_t>(want.samples) * 2, 0.0f);
    // With no place given for an obtained format, SDL converts to the device's own, so the
    // callback can rely on 16-bit stereo at the card's rate.
    record->card.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!record->card.device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete record;
        return nullptr;
    }
    // SDL opens devices paused; the callback starts running here.
    SDL_PauseAudioDevice(record->card.device, 0);
    return record;
}

void close(kevo_audio* handle) {
    kevo_dsound_record* record = static_cast<kevo_dsound_record*>(handle);
    if (!record) return;
    // Returns only when the callback has finished, so the record can be taken apart afterwards.
    // The device id is then zeroed so that detaching does not lock a closed device.
    SDL_CloseAudioDevice(record->card.device);
    record->card.device = 0;
    kevo_detach_sound_buffers(record->card);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete record;
}

kevo_sample* create_sample(kevo_audio* handle, std::span<const uint8_t> data, int rate) {
    kevo_dsound_record* record = static_cast<kevo_dsound_record*>(handle);
    // The size limit keeps the conversion to int in range.
    if (!record || data.size() > 0x0fffffff) return nullptr;
    const int length = static_cast<int>(data.size());
    kevo_dsound_sample* sample = new (std::nothrow) kevo_dsound_sample;
    if (!sample) return nullptr;
    sample->driver = handle;
    sample->data = kevo_new_sample_block(length);
    sample->volume = 0x7fff;
    if (sample->data) {
        if (!data.empty()) std::memcpy(sample->data->bytes(), data.data(), data.size());
        // Rate 0 asks for a stream: it starts at 22050 Hz and its frequency may be changed later.
        // Any other rate is fixed. Data shorter than 4 bytes gets no buffer, so the sample fails.
        sample->buffer = kevo_create_sound_buffer(record->card, length, rate ? rate : stream_rate, rate == 0);
    }
    if (!sample->buffer || !kevo_write_sound_buffer(*sample->buffer, data, 0)) {
        free_sample(sample);
        return nullptr;
    }
    return sample;
}

// The copy takes over the loop flag and starts out stopped. It shares both the data block and the
// card memory, so a write through either sample is heard in both.
kevo_sample* duplicate_sample(kevo_sample* handle) {
    kevo_dsound_sample* source = as_sample(handle);
    kevo_dsound_sample* sample = new (std::nothrow) kevo_dsound_sample;
    if (!sample) return nullptr;
    sample->driver = source->driver;
    sample->flags = source->flags & 1;
    sample->buffer = kevo_duplicate_sound_buffer(*source->buffer);
    if (!sample->buffer) {
        delete sample;
        return nullptr;
    }
    sample->data = source->data;
    sample->data->references += 1;
    return sample;
}

// Always starts from the beginning. The loop flag is handed over here, so a change by
// set_sample_loop is heard from the next play on.
int play_sample(kevo_sample* handle) {
    kevo_dsound_sample& sample = *as_sample(handle);
    if (!kevo_set_sound_buffer_position(*sample.buffer, 0)) return 0;
    return kevo_play_sound_buffer(*sample.buffer, sample.flags & 1);
}

int stop_sample(kevo_sample* handle) {
    return kevo_stop_sound_buffer(*as_sample(handle)->buffer);
}

// Works only for samples created with rate 0; for these, rate 0 returns to 22050 Hz.
int set_sample_rate(kevo_sample* handle, int rate) {
    return kevo_set_sound_buffer_frequency(*as_sample(handle)->buffer, rate);
}

int set_sample_volume(kevo_sample* handle, int volume) {
    kevo_dsound_sample& sample = *as_sample(handle);
    sample.volume = volume;
    return apply_levels(sample);
}

int set_sample_pan(kevo_sample* handle, int pan) {
    kevo_dsound_sample& sample = *as_sample(handle);
    // Keeps the sums with 0x7fff in kevo_dsound_levels from going below zero.
    sample.pan = std::clamp(pan, -0x7fff, 0x7fff);
    return apply_levels(sample);
}

int set_sample_loop(kevo_sample* handle, int flag) {
    kevo_dsound_sample& sample = *as_sample(handle);
    sample.flags = static_cast<uint8_t>((sample.flags & ~1) | (flag != 0));
    return 1;
}

int get_sample_position(kevo_sample* handle) {
    return kevo_get_sound_buffer_position(*as_sample(handle)->buffer);
}

int write_sample(kevo_sample* handle, std::span<const uint8_t> data, int offset) {
    kevo_dsound_sample& sample = *as_sample(handle);
    // The sample's own data and the card's memory have the same length, so both writes wrap at the
    // same place and stay equal.
    kevo_wrapped_write({sample.data->bytes(), static_cast<size_t>(sample.data->length)}, data, offset);
    return kevo_write_sound_buffer(*sample.buffer, data, offset);
}

}  // namespace

// Interpolates between table entries. Amplitude 16400 gives k = 512 and f = 16, between -602 and
// -600, so -601. The two early returns keep k + 1 within the table.
int kevo_dsound_db(int amplitude) {
    if (!db_table_ready) build_db_table();
    if (amplitude < 0) return -10000;
    if (amplitude >= 0x8000) return 0;
    const int k = amplitude >> 5;
    const int f = amplitude & 31;
    return db_table[k] + (((db_table[k + 1] - db_table[k]) * f) >> 5);
}

// With volume 0x7fff and pan 0 the amplitude is 16383, giving volume -603 and pan 0. With pan
// 0x7fff it is 32766, giving volume 0 and pan 10000, which silences the left side.
void kevo_dsound_levels(int volume, int pan, int& volume_value, int& pan_value) {
    // A centred sound gets half the amplitude, a fully panned one all of it.
    pan_value = pan < 0 ? kevo_dsound_db(pan + 0x7fff) : -kevo_dsound_db(0x7fff - pan);
    const int64_t amplitude = (static_cast<int64_t>(std::abs(pan)) / 2 + 0x4000) * volume / 0x8000;
    // Clamped before the conversion to int; the limits lie just where kevo_dsound_db gives silence
    // and full level, so a negative volume is silent.
    volume_value = kevo_dsound_db(static_cast<int>(std::clamp<int64_t>(amplitude, -1, 0x8000)));
}

// The entries are matched by position, so their order has to follow the members of
// kevo_audio_driver.
const kevo_audio_driver kevo_dsound_driver = {
    open,
    kevo_audio_no_readback,
    close,
    kevo_audio_nothing_to_poll,
    kevo_audio_no_mix,
    create_sample,
    duplicate_sample,
    free_sample,
    play_sample,
    stop_sample,
    set_sample_rate,
    set_sample_volume,
    set_sample_pan,
    set_sample_loop,
    get_sample_position,
    write_sample,
};
