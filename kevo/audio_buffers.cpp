// The sound card behind the DirectSound driver: secondary buffers of 8-bit
// mono data, each with its own volume and pan in hundredths of a decibel and
// its own frequency, mixed into the card's stereo output.
#include "kevo/internal.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Mixes a linked list of 8-bit mono buffers into interleaved stereo floats, resampling each by its
// own frequency. Buffers join the card's list when created or duplicated and leave it when
// released or when the card detaches them all. The audio callback walks that list and moves the
// play positions, so changes made from other threads hold the SDL device lock. Duplicates share
// sample memory through its reference count but have their own position, levels and frequency.
constexpr int frequency_min = 100;
constexpr int frequency_max = 200000;
constexpr int level_min = -10000;  // silence

// Holds the card's device lock for the length of a call.
struct card_lock {
    // Kept so that the destructor unlocks the same device the constructor locked. It is 0 for a
    // detached buffer, which the mixer cannot reach and which needs no lock.
    uint32_t device;
    explicit card_lock(const kevo_sound_buffer& buffer) : device(buffer.card ? buffer.card->device : 0) {
        if (device) SDL_LockAudioDevice(device);
    }
    ~card_lock() {
        if (device) SDL_UnlockAudioDevice(device);
    }
    card_lock(const card_lock&) = delete;
    card_lock& operator=(const card_lock&) = delete;
};

// Level -2000 gives 0.1 and -600 about 0.5. The lowest level gives exactly 0 instead of the tiny
// remainder the formula would leave.
float amplitude(int level) {
    return level <= level_min ? 0.0f : std::pow(10.0f, static_cast<float>(level) / 2000.0f);
}

// Pan only weakens the far side: +600 leaves the right at full gain and halves the left.
void update_gains(kevo_sound_buffer& buffer) {
    const float gain = amplitude(buffer.volume);
    buffer.left_gain = gain * (buffer.pan > 0 ? amplitude(-buffer.pan) : 1.0f);
    buffer.right_gain = gain * (buffer.pan < 0 ? amplitude(buffer.pan) : 1.0f);
}

// Puts the buffer at the head of the list and expects its previous link to be null already. It
// locks through the card because a new buffer has no card yet, so card_lock would lock nothing.
void attach(kevo_sound_card& card, kevo_sound_buffer& buffer) {
    if (card.device) SDL_LockAudioDevice(card.device);
    buffer.card = &card;
    buffer.next = card.buffers;
    if (card.buffers) card.buffers->previous = &buffer;
    card.buffers = &buffer;
    if (card.device) SDL_UnlockAudioDevice(card.device);
}

void mix_one(kevo_sound_buffer& buffer, std::span<float> frames, int rate) {
    const uint8_t* bytes = buffer.memory->bytes();
    const uint64_t length = static_cast<uint64_t>(buffer.memory->length);
    // Source samples per output frame in 32.32 fixed point: 22050 Hz data on a 44100 Hz card gives
    // 0x80000000, half a sample.
    const uint64_t step = (static_cast<uint64_t>(buffer.frequency) << 32) / static_cast<uint64_t>(rate);
    uint64_t cursor = (static_cast<uint64_t>(buffer.position) << 32) | buffer.fraction;
    for (size_t k = 0; k + 1 < frames.size(); k += 2) {
        const uint64_t index = cursor >> 32;
        const float s0 = static_cast<float>(bytes[index]) - 128.0f;
        const uint64_t following = index + 1 < length ? index + 1 : 0;
        // The last sample blends into the first one when looping and into silence when not.
        const float s1 = following != 0 || buffer.looping ? static_cast<float>(bytes[following]) - 128.0f : 0.0f;
        const float t = static_cast<float>(static_cast<uint32_t>(cursor)) * (1.0f / 4294967296.0f);
        const float value = (s0 + (s1 - s0) * t) * (1.0f / 128.0f);
        // Adds to what is there, so the caller has to clear the frames before the first buffer.
        frames[k] += value * buffer.left_gain;
        frames[k + 1] += value * buffer.right_gain;
        cursor += step;
        if ((cursor >> 32) >= length) {
            // A finished one-shot goes back to the start, so its position then reads 0.
            if (!buffer.looping) {
                buffer.playing = 0;
                cursor = 0;
                break;
            }
            // Takes a remainder because a step can be longer than the buffer: with length 4, a
            // step of 5 from index 3 reaches 8, which a single subtraction would leave out of
            // range. The fraction is kept so that the pitch stays even.
            cursor = (((cursor >> 32) % length) << 32) | (cursor & 0xffffffffu);
        }
    }
    buffer.position = static_cast<uint32_t>(cursor >> 32);
    buffer.fraction = static_cast<uint32_t>(cursor);
}

}  // namespace

kevo_sound_buffer* kevo_create_sound_buffer(kevo_sound_card& card, int length, int rate, int frequency_control) {
    if (length < 4 || rate < frequency_min || rate > frequency_max) return nullptr;
    kevo_sample_block* memory = kevo_new_sample_block(length);
    kevo_sound_buffer* buffer = memory ? new (std::nothrow) kevo_sound_buffer : nullptr;
    if (!buffer) {
        // Covers both failures: the block is null if its own allocation failed, and releasing null
        // does nothing.
        kevo_release_sample_block(memory);
        return nullptr;
    }
    // 128 is the zero level of unsigned 8-bit sound.
    std::memset(memory->bytes(), 128, static_cast<size_t>(length));
    buffer->memory = memory;
    buffer->format_rate = buffer->frequency = rate;
    buffer->frequency_control = frequency_control;
    // Comes last, since the callback may mix the buffer as soon as it is in the list.
    attach(card, *buffer);
    return buffer;
}

kevo_sound_buffer* kevo_duplicate_sound_buffer(kevo_sound_buffer& source) {
    if (!source.card) return nullptr;
    kevo_sound_buffer* buffer = new (std::nothrow) kevo_sound_buffer;
    if (!buffer) return nullptr;
    {
        // Keeps the callback from moving the source's position halfway through the copy.
        card_lock lock(source);
        *buffer = source;
        source.memory->references += 1;
    }
    // The copied links are the source's neighbours and must go before attach. Volume, pan, gains
    // and frequency stay as copied.
    buffer->next = buffer->previous = nullptr;
    buffer->playing = 0;
    buffer->looping = 0;
    buffer->position = buffer->fraction = 0;
    attach(*source.card, *buffer);
    return buffer;
}

void kevo_release_sound_buffer(kevo_sound_buffer* buffer) {
    if (!buffer) return;
    {
        // Unlinks under the lock. Once the lock is gone the callback can no longer reach the
        // buffer, and the memory can be freed.
        card_lock lock(*buffer);
        if (buffer->card) {
            if (buffer->previous) buffer->previous->next = buffer->next;
            else buffer->card->buffers = buffer->next;
            if (buffer->next) buffer->next->previous = buffer->previous;
        }
    }
    kevo_release_sample_block(buffer->memory);
    delete buffer;
}

int kevo_set_sound_buffer_position(kevo_sound_buffer& buffer, int position) {
    if (position < 0 || position >= buffer.memory->length) return 0;
    card_lock lock(buffer);
    buffer.position = static_cast<uint32_t>(position);
    buffer.fraction = 0;
    return 1;
}

// Carries on from the current position; a caller that wants the start sets position 0 first.
int kevo_play_sound_buffer(kevo_sound_buffer& buffer, int looping) {
    if (!buffer.card) return 0;
    card_lock lock(buffer);
    buffer.looping = looping != 0;
    buffer.playing = 1;
    return 1;
}

int kevo_stop_sound_buffer(kevo_sound_buffer& buffer) {
    card_lock lock(buffer);
    buffer.playing = 0;
    return 1;
}

int kevo_set_sound_buffer_frequency(kevo_sound_buffer& buffer, int frequency) {
    if (!buffer.frequency_control) return 0;
    // 0 restores the rate the buffer was created with.
    if (frequency == 0) frequency = buffer.format_rate;
    if (frequency < frequency_min || frequency > frequency_max) return 0;
    card_lock lock(buffer);
    buffer.frequency = frequency;
    return 1;
}

int kevo_set_sound_buffer_volume(kevo_sound_buffer& buffer, int volume) {
    if (volume < level_min || volume > 0) return 0;
    card_lock lock(buffer);
    buffer.volume = volume;
    // Done under the same lock as the new volume, so the mixer does not pair one new gain with one
    // old.
    update_gains(buffer);
    return 1;
}

int kevo_set_sound_buffer_pan(kevo_sound_buffer& buffer, int pan) {
    if (pan < level_min || pan > -level_min) return 0;
    card_lock lock(buffer);
    buffer.pan = pan;
    update_gains(buffer);
    return 1;
}

int kevo_get_sound_buffer_position(kevo_sound_buffer& buffer) {
    card_lock lock(buffer);
    return static_cast<int>(buffer.position);
}

int kevo_write_sound_buffer(kevo_sound_buffer& buffer, std::span<const uint8_t> data, int offset) {
    card_lock lock(buffer);
    kevo_wrapped_write({buffer.memory->bytes(), static_cast<size_t>(buffer.memory->length)}, data, offset);
    return 1;
}

// Takes no lock itself: SDL already holds the device lock while its callback runs. Any other
// caller must hold it.
void kevo_mix_sound_buffers(kevo_sound_card& card, std::span<float> frames) {
    for (kevo_sound_buffer* buffer = card.buffers; buffer; buffer = buffer->next) {
        if (buffer->playing) mix_one(*buffer, frames, card.rate);
    }
}

void kevo_detach_sound_buffers(kevo_sound_card& card) {
    if (card.device) SDL_LockAudioDevice(card.device);
    for (kevo_sound_buffer* buffer = card.buffers; buffer;) {
        // Read before the links are cleared, or the walk would stop at the first buffer. The
        // buffers themselves stay allocated for their owners to release.
        kevo_sound_buffer* next = buffer->next;
        buffer->card = nullptr;
        buffer->next = buffer->previous = nullptr;
        buffer->playing = 0;
        buffer = next;
    }
    card.buffers = nullptr;
    if (card.device) SDL_UnlockAudioDevice(card.device);
}
