// The software mixer of the drivers without mixing hardware: 8-bit voices
// summed into one output fragment at a time. Loudness per channel is one of
// 32 gain levels, products come from a table, only the loudest entries up to
// a budget are heard and gain changes wait for a zero crossing so they do
// not click.
#include "kevo/internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Row g holds the products of gain g (row 0 stays zero, gain 0 is silent).
int8_t products[32][256];
// Set once by the first kevo_mixer_create_sample. build_products also empties the gain lists, so
// running it again while voices are linked would drop them from the mix.
bool products_ready = false;

// Heads of the gain lists, one per gain and side; new entries at the head.
// Process-wide: one mixer runs at a time.
kevo_mixer_channel* left_lists[32];
// Only stereo voices have an entry here; a mono voice is linked through its left entry alone.
kevo_mixer_channel* right_lists[32];

// A byte is taken as a signed distance d from silence at 128, and the result is scaled by g/32
// with the fraction dropped. At gain 31, byte 255 gives 126 * 31 / 32 = 122 and byte 1 gives -122,
// while bytes 127 and 129 give 0 at every gain.
void build_products() {
    for (int g = 1; g < 32; ++g) {
        for (int s = 0; s < 256; ++s) {
            const int d = s - 128;
            int value = 0;
            if (d == -128) {
                value = -(127 * g / 32);
            } else if (d != 0) {
                const int magnitude = (std::abs(d) - 1) * g / 32;
                value = d < 0 ? -magnitude : magnitude;
            }
            products[g][s] = static_cast<int8_t>(value);
        }
    }
    std::fill(std::begin(left_lists), std::end(left_lists), nullptr);
    std::fill(std::begin(right_lists), std::end(right_lists), nullptr);
    products_ready = true;
}

// The entry's gain picks its list, so the gain must not change while the entry is linked;
// kevo_mixer_set_volume unlinks first for that reason.
void link(kevo_mixer_channel& entry, kevo_mixer_channel** lists) {
    kevo_mixer_channel*& head = lists[entry.gain];
    entry.previous = nullptr;
    entry.next = head;
    if (head) head->previous = &entry;
    head = &entry;
}

// The head moves only when it really is this entry. Both links end up null, so a caller walking a
// list must fetch next before unlinking.
void unlink(kevo_mixer_channel& entry, kevo_mixer_channel** lists) {
    if (entry.previous) entry.previous->next = entry.next;
    else if (lists[entry.gain] == &entry) lists[entry.gain] = entry.next;
    if (entry.next) entry.next->previous = entry.previous;
    entry.next = entry.previous = nullptr;
}

void link_voice(kevo_mixer_voice& voice) {
    link(voice.left, left_lists);
    if (voice.flags & kevo_voice_stereo) link(voice.right, right_lists);
}

void unlink_voice(kevo_mixer_voice& voice) {
    unlink(voice.left, left_lists);
    if (voice.flags & kevo_voice_stereo) unlink(voice.right, right_lists);
}

// The step through the data per output frame: whole bytes and a fraction of
// 2^32 per byte.
struct step {
    uint32_t whole;
    uint32_t fraction;
};

// The fraction is built from 2^31 / out and then doubled, which keeps it within 32 bits. A rate of
// 11025 on a 22050 output gives whole 0 and fraction 11025 * 97391 * 2 = 2147471550, a hair under
// half a byte per frame. Negative rates count as 0, and the output rate must not be 0.
step voice_step(const kevo_mixer_voice& voice) {
    const uint32_t rate = static_cast<uint32_t>(std::max(voice.playback_rate, 0));
    const uint32_t out = static_cast<uint32_t>(voice.output_rate);
    return {rate / out, (rate % out) * (0x80000000u / out) * 2};
}

// The unsigned sum wraps when the fraction passes a whole byte, and a result smaller than before
// reveals the carry: 0xC0000000 + 0x80000000 leaves 0x40000000 and moves the position on by one.
void advance(kevo_mixer_channel& entry, step s) {
    const uint32_t fraction = entry.fraction + s.fraction;
    if (fraction < entry.fraction) entry.position += 1;
    entry.fraction = fraction;
    entry.position += s.whole;
}

// Mixes n frames of one channel entry into its accumulator.
void mix_channel(kevo_mixer_channel& entry, int32_t* accumulator, int n, bool audible) {
    kevo_mixer_voice& voice = *entry.owner;
    const uint8_t* data = voice.block->bytes();
    const uint32_t length = static_cast<uint32_t>(voice.block->length);
    const bool looping = voice.flags & kevo_voice_loop;
    const step s = voice_step(voice);
    // A stopped voice and an entry beyond the budget are both steered to gain 0, so they leave
    // through the same half-wave as any other gain change.
    const int target = audible && !(voice.flags & kevo_voice_finished) ? entry.gain : 0;
    bool ended = false;  // this channel ran off the end of a one-shot voice

    // Finish the current half-wave at the old gain before changing.
    int m = 0;
    // Bit 0x80 tells which side of silence a byte lies on, so the old gain holds until that bit
    // flips, the data ends or the fragment is full. An entry that was silent has nothing to finish
    // and takes its new gain at once.
    if (entry.last_gain != 0 && (entry.last_gain != target || (voice.flags & kevo_voice_restart))) {
        const int8_t* row = products[entry.last_gain];
        if (entry.position < length) {
            const uint8_t sign = data[entry.position] & 0x80;
            while (m < n && entry.position < length && (data[entry.position] & 0x80) == sign) {
                accumulator[m++] += row[data[entry.position]];
                advance(entry, s);
            }
        }
        if (entry.position >= length) {
            entry.position = 0;
            entry.fraction = 0;
            if (!looping) ended = true;
        }
    }
    entry.last_gain = target;
    // The rewind follows the loop above because the old half-wave must still be read from the old
    // position.
    if (voice.flags & kevo_voice_restart) {
        entry.position = 0;
        entry.fraction = 0;
    }
    if (ended) voice.flags |= kevo_voice_ended;
    if ((voice.flags & kevo_voice_finished) || ended || m == n) return;

    // One 64-bit calculation replaces the per-frame steps: 256 frames at rate 11025 on a 22050
    // output move 128 bytes. A looping voice wraps by remainder, so it comes back at the right
    // place when it is heard again.
    if (target == 0) {
        // Not heard: only move on.
        const uint64_t moved = static_cast<uint64_t>(n - m) * static_cast<uint32_t>(std::max(voice.playback_rate, 0)) /
                               static_cast<uint32_t>(voice.output_rate);
        const uint64_t position = entry.position + moved;
        entry.fraction = 0;
        if (position < length) {
            entry.position = static_cast<uint32_t>(position);
        } else if (looping) {
            entry.position = static_cast<uint32_t>(position % length);
        } else {
            entry.position = 0;
            voice.flags |= kevo_voice_ended;
        }
        return;
    }

    const int8_t* row = products[target];
    const uint64_t rate = static_cast<uint32_t>(std::max(voice.playback_rate, 0));
    while (m < n) {
        // Frames whose byte lies before the data's end; a voice at rate 0
        // stands on its byte.
        int run = n - m;
        if (rate > 0) {
            // Counts frames that surely stay inside the data, so the inner loop needs no bounds
            // check. With length 100, position 98 and half rate it gives 1 * 2 + 1 = 3 frames; the
            // outer loop then counts again for what is left. The position must be below length
            // here, or the unsigned subtraction would wrap.
            const uint64_t left = static_cast<uint64_t>(length - 1 - entry.position) * static_cast<uint32_t>(voice.output_rate) / rate + 1;
            run = static_cast<int>(std::min<uint64_t>(left, static_cast<uint64_t>(run)));
        }
        for (int k = 0; k < run; ++k) {
            accumulator[m + k] += row[data[entry.position]];
            advance(entry, s);
        }
        m += run;
        if (entry.position >= length) {
            // A loop resumes at byte 0 with its fraction kept; whole bytes stepped past the end
            // are dropped.
            entry.position = 0;
            if (!looping) {
                entry.fraction = 0;
                voice.flags |= kevo_voice_ended;
                return;
            }
        }
    }
}

// Sums are limited only here, after all voices are added. A sum of 200 becomes 127 * 256 = 32512
// in 16-bit output and 255 in 8-bit output; stereo frames are interleaved, left first.
void to_output(const kevo_mixer& mixer) {
    const int channels = mixer.stereo ? 2 : 1;
    for (int k = 0; k < mixer.frames; ++k) {
        for (int c = 0; c < channels; ++c) {
            const int32_t sum = (c == 0 ? mixer.left : mixer.right)[k];
            const size_t index = static_cast<size_t>(k) * channels + c;
            if (mixer.output_16bit) {
                const int16_t value = static_cast<int16_t>(std::clamp(sum, -127, 127) * 256);
                std::memcpy(static_cast<uint8_t*>(mixer.output) + index * 2, &value, 2);
            } else {
                static_cast<uint8_t*>(mixer.output)[index] = static_cast<uint8_t>(std::clamp(sum, -128, 127) + 128);
            }
        }
    }
}

}  // namespace

// The data is copied and converted to the output rate once, so a new voice advances one byte per
// frame. Null comes back for empty or oversized data, a converted length outside 1 .. 0x7fffffff,
// or no memory.
kevo_mixer_voice* kevo_mixer_create_sample(kevo_mixer& mixer, std::span<const uint8_t> data, int rate) {
    if (!products_ready) build_products();
    if (data.empty() || data.size() > 0x7fffffff || mixer.output_rate <= 0) return nullptr;
    const int64_t length = static_cast<int64_t>(data.size());
    // 1000 bytes at rate 11025 become 2000 on a 22050 output. Rate 0 keeps the bytes one for one.
    const int64_t n = rate != 0 ? length * mixer.output_rate / rate : length;
    if (n < 1 || n > 0x7fffffff) return nullptr;

    kevo_sample_block* block = kevo_new_sample_block(static_cast<int>(n));
    kevo_mixer_voice* voice = block ? new (std::nothrow) kevo_mixer_voice : nullptr;
    if (!voice) {
        kevo_release_sample_block(block);
        return nullptr;
    }
    // Nearest earlier source byte, no interpolation.
    uint8_t* bytes = block->bytes();
    // Keeps source at k * length / n rounded down without a division of large products: 3 bytes
    // stretched to 6 read sources 0, 0, 1, 1, 2, 2.
    int64_t source = 0, remainder = 0;
    for (int64_t k = 0; k < n; ++k) {
        bytes[k] = data[static_cast<size_t>(source)];
        remainder += length;
        source += remainder / n;
        remainder %= n;
    }

    voice->block = block;
    voice->left.owner = voice->right.owner = voice;
    voice->output_rate = mixer.output_rate;
    voice->flags = mixer.stereo ? unsigned{kevo_voice_stereo} : 0u;
    kevo_mixer_set_rate(*voice, mixer.output_rate);
    // Volume and the stereo flag must be set before the pan, since kevo_mixer_set_pan reads both
    // to work out the gains.
    voice->volume = 0x7fff;
    kevo_mixer_set_pan(*voice, 0);
    kevo_mixer_set_loop(*voice, 0);
    return voice;
}

// The copy shares the sample block, so a write through either voice changes what both play. It
// keeps rate, volume, pan and loop but starts out stopped, and its links are cleared because the
// copied ones point into the original's lists.
kevo_mixer_voice* kevo_mixer_duplicate_sample(kevo_mixer_voice& voice) {
    kevo_mixer_voice* copy = new (std::nothrow) kevo_mixer_voice(voice);
    if (!copy) return nullptr;
    copy->flags &= ~(kevo_voice_playing | kevo_voice_restart | kevo_voice_finished | kevo_voice_ended);
    for (kevo_mixer_channel* entry : {&copy->left, &copy->right}) {
        entry->owner = copy;
        entry->next = entry->previous = nullptr;
        entry->last_gain = 0;
    }
    copy->block->references += 1;
    return copy;
}

// The lists point straight at the entries inside the voice, so a playing voice has to be unlinked
// before it is deleted.
void kevo_mixer_free_sample(kevo_mixer_voice* voice) {
    if (!voice) return;
    if (voice->flags & kevo_voice_playing) unlink_voice(*voice);
    kevo_release_sample_block(voice->block);
    delete voice;
}

// Clearing the finished flag cancels a stop that has not been mixed yet. A voice already playing
// is only marked for restart, as linking it twice would corrupt the lists.
int kevo_mixer_play(kevo_mixer_voice& voice) {
    voice.flags &= ~(kevo_voice_finished | kevo_voice_ended);
    voice.flags |= kevo_voice_restart;
    if (!(voice.flags & kevo_voice_playing)) {
        voice.flags |= kevo_voice_playing;
        link_voice(voice);
    }
    return 1;
}

// Only marks the voice; the next kevo_mix_fragment plays out its half-wave and unlinks it.
int kevo_mixer_stop(kevo_mixer_voice& voice) {
    voice.flags |= kevo_voice_finished;
    return 1;
}

int kevo_mixer_set_rate(kevo_mixer_voice& voice, int rate) {
    voice.playback_rate = rate;
    return 1;
}

int kevo_mixer_set_volume(kevo_mixer_voice& voice, int volume) {
    const bool playing = voice.flags & kevo_voice_playing;
    if (playing) unlink_voice(voice);
    voice.volume = std::clamp(volume, 0, 0x7fff);
    const uint32_t v = static_cast<uint32_t>(voice.volume);
    // The shift brings the product down to 0 .. 31, the index range of the lists. Full volume at
    // pan 0 gives 15 on both sides; at pan -0x8000 it gives 31 left and 0 right.
    voice.left.gain = static_cast<int>((static_cast<uint32_t>(0x7fff - voice.pan) * v) >> 26);
    voice.right.gain = static_cast<int>((v * static_cast<uint32_t>(voice.pan + 0x8000)) >> 26);
    if (playing) link_voice(voice);
    return 1;
}

int kevo_mixer_set_pan(kevo_mixer_voice& voice, int pan) {
    // A mono voice is pinned to the far left, which gives its one linked entry the whole volume.
    if (!(voice.flags & kevo_voice_stereo) || pan < -0x8000) voice.pan = -0x8000;
    else voice.pan = std::min(pan, 0x7fff);
    return kevo_mixer_set_volume(voice, voice.volume);
}

int kevo_mixer_set_loop(kevo_mixer_voice& voice, int flag) {
    voice.flags = (voice.flags & ~kevo_voice_loop) | (flag & 1);
    return 1;
}

int kevo_mixer_get_position(const kevo_mixer_voice& voice) {
    // Until the next fragment carries out a restart, the stored position is still the old one, so
    // 0 is reported instead.
    if ((voice.flags & kevo_voice_playing) && !(voice.flags & kevo_voice_restart))
        return static_cast<int>(voice.left.position);
    return 0;
}

int kevo_mixer_write(kevo_mixer_voice& voice, std::span<const uint8_t> data, int offset) {
    kevo_wrapped_write({voice.block->bytes(), static_cast<size_t>(voice.block->length)}, data, offset);
    return 1;
}

void kevo_mix_fragment(kevo_mixer& mixer) {
    const int n = mixer.frames;
    std::fill_n(mixer.left, n, 0);
    if (mixer.stereo) std::fill_n(mixer.right, n, 0);

    // Loudest first, left and right in turn, newest first within a gain.
    int budget = mixer.voice_budget;
    for (int g = 31; g >= 0; --g) {
        kevo_mixer_channel* l = left_lists[g];
        kevo_mixer_channel* r = right_lists[g];
        while (l || r) {
            for (kevo_mixer_channel** entry : {&l, &r}) {
                if (!*entry) continue;
                // The budget counts entries, not voices: a centred stereo voice can use two.
                // Entries of gain 0 cost nothing, and those beyond the budget are still passed on
                // so that their positions advance.
                const bool audible = budget > 0 && g > 0;
                if (audible) budget -= 1;
                mix_channel(**entry, entry == &l ? mixer.left : mixer.right, n, audible);
                *entry = (*entry)->next;
            }
        }
    }

    // Keep the two channels of each voice in step; drop finished voices.
    for (int g = 31; g >= 0; --g) {
        // Every playing voice has a left entry, so these lists reach each one once. The flags are
        // cleared only in this second pass because both channels have to see them while mixing.
        for (kevo_mixer_channel* entry = left_lists[g]; entry;) {
            kevo_mixer_channel* next = entry->next;
            kevo_mixer_voice& voice = *entry->owner;
            voice.flags &= ~kevo_voice_restart;
            voice.right.position = voice.left.position;
            voice.right.fraction = voice.left.fraction;
            if (voice.flags & (kevo_voice_finished | kevo_voice_ended)) {
                voice.flags &= ~(kevo_voice_finished | kevo_voice_ended | kevo_voice_playing);
                unlink_voice(voice);
            }
            entry = next;
        }
    }

    to_output(mixer);
}
