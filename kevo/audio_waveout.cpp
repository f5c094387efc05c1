// The waveOut audio driver: the library's own audio thread mixes the voices
// into fragments of 1/64 s and queues them on an SDL audio device, keeping
// the mix-ahead time of sound queued. The sample calls of the game thread
// and the thread's mixing share the audio mutex.
#include "kevo/internal.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace {

enum : uint8_t { status_error = 1, status_stop = 2 };

// One per process; all zero while closed.
struct waveout_record : kevo_audio {
    SDL_AudioDeviceID device = 0;
    int fragments_queued = 0;  // handed to the device since the thread started
    int mixahead = 0;          // fragments kept queued, 1 .. 32
    std::atomic<uint8_t> status{0};
    int bytes_per_fragment = 0;
    uint8_t* memory = nullptr;  // accumulators, then the fragment being mixed
    uint8_t* fragment = nullptr;
    bool thread_running = false;
    std::thread thread;
    kevo_mutex* mutex = nullptr;
    kevo_mixer mixer;
};

// Never destroyed: a program that exits with audio open must not stop on
// a running thread's destructor.
waveout_record& record = *new waveout_record;

struct audio_lock {
    audio_lock() { kevo_lock_mutex(record.mutex); }
    ~audio_lock() { kevo_unlock_mutex(record.mutex); }
    audio_lock(const audio_lock&) = delete;
    audio_lock& operator=(const audio_lock&) = delete;
    static kevo_mixer& mixer(kevo_audio*) { return record.mixer; }
};
using slots = kevo_mixer_slots<audio_lock>;

// Waits until at most mix-ahead - 1 fragments are left in the device. A
// device that stops taking sound is reset after about a second.
void wait_for_room() {
    const Uint32 room = static_cast<Uint32>((record.mixahead - 1) * record.bytes_per_fragment);
    int budget = 1000;
    while (SDL_GetQueuedAudioSize(record.device) > room) {
        SDL_Delay(15);
        budget -= 15;
        if (budget <= 0) {
            SDL_ClearQueuedAudio(record.device);
            kevo_log("Audio thread: Timeout on fragment %d\n", record.fragments_queued);
            budget = 1000;
        }
    }
}

void audio_thread() {
    kevo_log("Audio thread begin\n");
    for (;;) {
        record.fragments_queued += 1;
        record.mixer.output = record.fragment;
        kevo_lock_mutex(record.mutex);
        kevo_mix_fragment(record.mixer);
        kevo_unlock_mutex(record.mutex);
        if (SDL_QueueAudio(record.device, record.fragment, static_cast<Uint32>(record.bytes_per_fragment)) != 0) {
            kevo_log("Audio thread: Write error\n");
            record.status |= status_error;
        }
        if (record.fragments_queued >= record.mixahead) wait_for_room();
        if (record.status & status_stop) break;
    }
    kevo_log("Audio thread end\n");
    record.status &= static_cast<uint8_t>(~status_stop);  // tells close the thread is done
}

// The default output device's name and channel count (0 when unknown).
std::string default_device(int& channels) {
    char* default_name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&default_name, &spec, 0) == 0 && default_name) {
        std::string name = default_name;
        SDL_free(default_name);
        channels = spec.channels;
        return name;
    }
    const char* name = nullptr;
    if (SDL_GetNumAudioDevices(0) > 0) {
        name = SDL_GetAudioDeviceName(0, 0);
        if (SDL_GetAudioDeviceSpec(0, 0, &spec) == 0) channels = spec.channels;
    }
    if (!name) name = SDL_GetCurrentAudioDriver();
    return name ? name : "sound device";
}

void close(kevo_audio*);

kevo_audio* fail_open(const char* reason) {
    kevo_log("%s", reason);
    close(&record);
    return nullptr;
}

kevo_audio* open(kevo_window*) {
    kevo_log("Opening waveOut audio...\n");
    if (record.device) {
        kevo_log("Audio already open\n");
        return nullptr;
    }
    record.fragments_queued = 0;
    record.status = 0;
    record.mixer = kevo_mixer{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        kevo_log("No audio device\n");
        return nullptr;
    }
    int device_channels = 0;
    kevo_log("Found a %s\n", default_device(device_channels).c_str());

    kevo_mixer& mixer = record.mixer;
    mixer.voice_budget = kevo_get_option_int("sound-channels", 16);
    mixer.output_rate = kevo_get_option_int("sound-rate", 22050);
    mixer.frames = mixer.output_rate / 64;
    mixer.output_16bit = 0;
    record.mixahead = kevo_mixahead_fragments();
    // Most devices are stereo; one that does not say is taken as such.
    mixer.stereo = device_channels == 2 || device_channels == 0;
    const int channels = mixer.stereo ? 2 : 1;
    record.bytes_per_fragment = mixer.frames * channels;
    kevo_log("Waveout rate: %d\n", mixer.output_rate);
    kevo_log("Waveout channels: %d\n", mixer.voice_budget);
    kevo_log("Waveout mixahead: %d\n", record.mixahead * 1000 / 64);
    if (mixer.output_rate < 64 || mixer.output_rate > 384000) {
        kevo_log("Unsupported sound rate %d\n", mixer.output_rate);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }

    SDL_AudioSpec want{};
    want.freq = mixer.output_rate;
    want.format = AUDIO_U8;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 64;
    while (want.samples < mixer.frames) want.samples = static_cast<Uint16>(want.samples * 2);
    record.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!record.device) {
        kevo_log("Can't open waveOut\n");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }

    const size_t accumulator_bytes = static_cast<size_t>(mixer.frames) * 4;
    record.memory = static_cast<uint8_t*>(std::malloc(accumulator_bytes * channels + record.bytes_per_fragment));
    if (!record.memory) return fail_open("malloc() failed\n");
    mixer.left = reinterpret_cast<int32_t*>(record.memory);
    mixer.right = mixer.stereo ? reinterpret_cast<int32_t*>(record.memory + accumulator_bytes) : nullptr;
    record.fragment = record.memory + accumulator_bytes * channels;
    mixer.output = record.fragment;
    record.mutex = kevo_create_mutex();
    if (!record.mutex) return fail_open("Can't create mutex\n");
    try {
        record.thread = std::thread(audio_thread);
    } catch (const std::system_error&) {
        return fail_open("Can't create thread\n");
    }
    record.thread_running = true;
    SDL_PauseAudioDevice(record.device, 0);
    kevo_log("Audio opened!\n");
    return &record;
}

void close(kevo_audio*) {
    if (!record.device) {
        kevo_log("Can't close audio, not open\n");
        return;
    }
    kevo_log("Closing audio\n");
    if (record.thread_running) {
        record.status |= status_stop;
        record.thread.join();
        record.thread_running = false;
    }
    kevo_destroy_mutex(record.mutex);
    record.mutex = nullptr;
    SDL_ClearQueuedAudio(record.device);
    SDL_CloseAudioDevice(record.device);
    std::free(record.memory);
    record.memory = record.fragment = nullptr;
    record.mixer = kevo_mixer{};
    record.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

kevo_mixer* kevo_waveout_mixer() {
    return record.device ? &record.mixer : nullptr;
}

const kevo_audio_driver kevo_waveout_driver = {
    open,
    kevo_audio_no_readback,
    close,
    kevo_audio_nothing_to_poll,
    kevo_audio_no_mix,
    slots::create,
    slots::duplicate,
    slots::free,
    slots::play,
    slots::stop,
    slots::set_rate,
    slots::set_volume,
    slots::set_pan,
    slots::set_loop,
    slots::get_position,
    slots::write,
};
