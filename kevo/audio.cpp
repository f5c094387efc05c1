// The audio front: picks a driver, keeps it current and passes every sample
// call to its table. Also the pieces the drivers share: sample data blocks,
// the wrapping stream write and the mix-ahead option.
#include "kevo/internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const kevo_audio_driver* current_driver = nullptr;

// The driver becomes current only once it has opened, so a failed attempt leaves the way free for
// the next one.
kevo_audio* open_with(const kevo_audio_driver& driver, kevo_window* window) {
    kevo_audio* handle = driver.open(window);
    if (handle) current_driver = &driver;
    return handle;
}

}  // namespace

const kevo_audio_driver* kevo_current_audio_driver() {
    return current_driver;
}

kevo_audio* kevo_open_audio(kevo_window* window) {
    if (current_driver) return nullptr;
    // Both options default to on. A driver that is switched off or fails to open passes the turn
    // to the next.
    if (kevo_get_option_flag("dsnd", 1)) {
        if (kevo_audio* handle = open_with(kevo_dsound_driver, window)) return handle;
    }
    if (kevo_get_option_flag("waveout", 1)) {
        if (kevo_audio* handle = open_with(kevo_waveout_driver, window)) return handle;
    }
    return nullptr;
}

kevo_audio* kevo_open_audio_readback(kevo_window* window, int rate, int frames_per_fragment) {
    // One driver at a time: a second would leave the first without its close.
    if (current_driver) return nullptr;
    kevo_audio* handle = kevo_readback_driver.open_readback(window, rate, frames_per_fragment);
    if (handle) current_driver = &kevo_readback_driver;
    return handle;
}

void kevo_close_audio(kevo_audio* handle) {
    if (!current_driver) return;
    // Uses the table for the close before dropping it; after that every call here falls back to
    // its empty answer.
    current_driver->close(handle);
    current_driver = nullptr;
}

// Gives 0 when no driver is open, while an open driver without polling work answers 1 through
// kevo_audio_nothing_to_poll.
int kevo_poll_audio(kevo_audio* handle) {
    return current_driver ? current_driver->poll(handle) : 0;
}

const uint8_t* kevo_mix_audio_readback(kevo_audio* handle) {
    return current_driver ? current_driver->mix_readback(handle) : nullptr;
}

kevo_sample* kevo_create_sample(kevo_audio* handle, std::span<const uint8_t> data, int rate) {
    return current_driver ? current_driver->create_sample(handle, data, rate) : nullptr;
}

kevo_sample* kevo_duplicate_sample(kevo_sample* sample) {
    return current_driver ? current_driver->duplicate_sample(sample) : nullptr;
}

void kevo_free_sample(kevo_sample* sample) {
    if (current_driver) current_driver->free_sample(sample);
}

int kevo_play_sample(kevo_sample* sample) {
    return current_driver ? current_driver->play_sample(sample) : 0;
}

int kevo_stop_sample(kevo_sample* sample) {
    return current_driver ? current_driver->stop_sample(sample) : 0;
}

int kevo_set_sample_rate(kevo_sample* sample, int rate) {
    return current_driver ? current_driver->set_sample_rate(sample, rate) : 0;
}

int kevo_set_sample_volume(kevo_sample* sample, int volume) {
    return current_driver ? current_driver->set_sample_volume(sample, volume) : 0;
}

int kevo_set_sample_pan(kevo_sample* sample, int pan) {
    return current_driver ? current_driver->set_sample_pan(sample, pan) : 0;
}

int kevo_set_sample_loop(kevo_sample* sample, int flag) {
    return current_driver ? current_driver->set_sample_loop(sample, flag) : 0;
}

int kevo_get_sample_position(kevo_sample* sample) {
    return current_driver ? current_driver->get_sample_position(sample) : 0;
}

int kevo_write_sample(kevo_sample* sample, std::span<const uint8_t> data, int offset) {
    return current_driver ? current_driver->write_sample(sample, data, offset) : 0;
}

int kevo_audio_nothing_to_poll(kevo_audio*) {
    return 1;
}

kevo_audio* kevo_audio_no_readback(kevo_window*, int, int) {
    return nullptr;
}

const uint8_t* kevo_audio_no_mix(kevo_audio*) {
    return nullptr;
}

// Header and data share one allocation, with the data left unset. The caller holds the first
// reference. A length of 0 is allowed.
kevo_sample_block* kevo_new_sample_block(int length) {
    if (length < 0) return nullptr;
    void* memory = std::malloc(sizeof(kevo_sample_block) + static_cast<size_t>(length));
    if (!memory) return nullptr;
    kevo_sample_block* block = new (memory) kevo_sample_block;
    block->references = 1;
    block->length = length;
    return block;
}

void kevo_release_sample_block(kevo_sample_block* block) {
    // Frees the memory without running a destructor, so kevo_sample_block must not gain members
    // that need one.
    if (block && --block->references == 0) std::free(block);
}

void kevo_wrapped_write(std::span<uint8_t> target, std::span<const uint8_t> data, int offset) {
    if (target.empty() || data.empty()) return;
    const int64_t size = static_cast<int64_t>(target.size());
    // Worked out in 64 bits so that adding the dropped length to a large offset cannot overflow.
    int64_t start = offset;
    if (static_cast<int64_t>(data.size()) > size) {
        start += static_cast<int64_t>(data.size()) - size;
        data = data.last(target.size());
    }
    start %= size;
    // The remainder of a negative offset is negative: -2 in a ring of 8 becomes 6.
    if (start < 0) start += size;
    const size_t first = std::min(data.size(), static_cast<size_t>(size - start));
    std::memcpy(target.data() + start, data.data(), first);
    // Copies nothing when the data ended before the end of the ring.
    std::memcpy(target.data(), data.data() + first, data.size() - first);
}

int kevo_mixahead_fragments() {
    const int64_t milliseconds = kevo_get_option_int("sound-mixahead", 125);
    // Converts milliseconds to fragments of 1/64 s: the default 125 gives 8. The limits keep at
    // least one fragment and at most 32, half a second.
    return static_cast<int>(std::clamp<int64_t>(milliseconds * 64 / 1000, 1, 32));
}
