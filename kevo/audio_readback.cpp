// The read-back audio driver: no device, the software mixer runs when asked
// and hands back the fragment, so recorded sound stays in step with the
// simulation whatever the frame rate.
#include "kevo/internal.h"

#include <cstdlib>

namespace {

kevo_mixer mixer;

// Everything runs on the game thread: no lock.
struct no_guard {
    static kevo_mixer& mixer(kevo_audio*) { return ::mixer; }
};
using slots = kevo_mixer_slots<no_guard>;

kevo_audio* open(kevo_window*) {
    return nullptr;
}

kevo_audio* open_readback(kevo_window*, int rate, int frames) {
    kevo_log("Opening readback audio...\n");
    // Bounds that keep the mixer's arithmetic and the buffer sane.
    if (rate < 1 || frames < 1 || frames > 1 << 24) {
        kevo_log("Bad readback format: %d Hz, %d frames\n", rate, frames);
        return nullptr;
    }
    mixer.output_16bit = 0;
    mixer.stereo = 1;
    mixer.output_rate = rate;
    mixer.frames = frames;
    mixer.voice_budget = kevo_get_option_int("sound-channels", 16);
    // Left and right accumulators of 4 bytes a frame, then 2 output bytes.
    uint8_t* memory = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(frames) * 10));
    if (!memory) {
        kevo_log("Malloc failed\n");
        return nullptr;
    }
    mixer.left = reinterpret_cast<int32_t*>(memory);
    mixer.right = reinterpret_cast<int32_t*>(memory + static_cast<size_t>(frames) * 4);
    mixer.output = memory + static_cast<size_t>(frames) * 8;
    kevo_log("Audio opened!\n");
    return &mixer;
}

void close(kevo_audio*) {
    std::free(mixer.left);
    mixer = kevo_mixer{};
}

const uint8_t* mix_readback(kevo_audio*) {
    kevo_mix_fragment(mixer);
    return static_cast<const uint8_t*>(mixer.output);
}

}  // namespace

const kevo_audio_driver kevo_readback_driver = {
    open,
    open_readback,
    close,
    kevo_audio_nothing_to_poll,
    mix_readback,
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
