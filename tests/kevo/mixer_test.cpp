// The software mixer: gains from volume and pan, the product table, pitch
// stepping, looping, the voice budget, zero-crossing changes, clipping and
// stream writes, against outputs worked out by hand.
#include "kevo/internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A mixer set up by hand, together with the buffers it points into and the voices to be freed at
// the end. Tests create voices, start them and then call mix() for one fragment after another.
struct test_mixer {
    kevo_mixer mixer;
    std::vector<int32_t> left, right;
    std::vector<uint8_t> output;
    std::vector<kevo_mixer_voice*> voices;

    test_mixer(int stereo, int frames, int rate = 8000, int output_16bit = 0, int budget = 16)
        : left(frames), right(frames), output(static_cast<size_t>(frames) * 4) {
        // The mixer gets bare pointers into the vectors, so these must not be resized later. The
        // output has four bytes per frame, enough for the widest case of two 16-bit channels; in
        // mono there is no right buffer.
        mixer.stereo = stereo;
        mixer.frames = frames;
        mixer.output_rate = rate;
        mixer.output_16bit = output_16bit;
        mixer.voice_budget = budget;
        mixer.left = left.data();
        mixer.right = stereo ? right.data() : nullptr;
        mixer.output = output.data();
    }
    // Frees what the list holds, so a test that creates or frees a voice without the helper must
    // keep the list in step.
    ~test_mixer() {
        for (kevo_mixer_voice* voice : voices) kevo_mixer_free_sample(voice);
    }

    // Looping is on by default here, although a newly created voice has it off. A failed creation
    // returns null and is not listed.
    kevo_mixer_voice* voice(const std::vector<uint8_t>& data, int rate = 0, int loop = 1) {
        kevo_mixer_voice* v = kevo_mixer_create_sample(mixer, data, rate);
        if (v) {
            kevo_mixer_set_loop(*v, loop);
            voices.push_back(v);
        }
        return v;
    }

    // One fragment as bytes (8-bit) or as signed values (16-bit).
    std::vector<int> mix() {
        // Each call moves the voices on by one fragment, so two calls in a row give consecutive
        // output.
        kevo_mix_fragment(mixer);
        // Stereo output alternates left and right, so it has two values per frame.
        const int count = mixer.frames * (mixer.stereo ? 2 : 1);
        std::vector<int> values;
        for (int i = 0; i < count; ++i) {
            if (mixer.output_16bit) {
                int16_t value;
                // Copied because the output is a plain byte buffer.
                std::memcpy(&value, output.data() + i * 2, 2);
                values.push_back(value);
            } else {
                values.push_back(output[i]);
            }
        }
        return values;
    }
};

TEST(Mixer, GainsFromVolumeAndPan) {
    struct gains_case {
        int stereo, volume, pan, left, right;
    };
    // Gains run from 0 to 31. A pan of -0x9000 lies beyond full left and gives the same gains as
    // -0x7fff, and a negative volume is silence. Volume 1025 gives the smallest gain, 1, which the
    // budget test uses.
    const gains_case cases[] = {
        {0, 0x7fff, 0, 31, 0},         // mono: everything on the one channel
        {0, 0x7fff, 0x7fff, 31, 0},    // and pan is ignored
        {1, 0x7fff, 0, 15, 15},
        {1, 0x7fff, 0x7fff, 0, 31},
        {1, 0x7fff, -0x7fff, 31, 0},
        {1, 0x7fff, -0x9000, 31, 0},
        {1, 0x4000, 0, 7, 8},          // the two products round differently
        {1, 40000, 0, 15, 15},         // volume clamped to 0x7fff
        {1, -5, 0, 0, 0},
        {0, 1025, 0, 1, 0},
    };
    for (const gains_case& c : cases) {
        test_mixer m(c.stereo, 4);
        kevo_mixer_voice* v = m.voice({128, 128, 128, 128});
        ASSERT_TRUE(v);
        // The voice is not playing, so the new gains can be read at once, without mixing a
        // fragment.
        kevo_mixer_set_volume(*v, c.volume);
        kevo_mixer_set_pan(*v, c.pan);
        EXPECT_EQ(v->left.gain, c.left) << c.stereo << " " << c.volume << " " << c.pan;
        EXPECT_EQ(v->right.gain, c.right) << c.stereo << " " << c.volume << " " << c.pan;
    }
}

TEST(Mixer, FullVolumeMonoRunsAlongRowThirtyOne) {
    const std::vector<uint8_t> bytes = {0, 1, 64, 127, 128, 129, 130, 192, 255};
    test_mixer m(0, 9, 8000, 1);
    kevo_mixer_voice* v = m.voice(bytes, 0, 0);
    kevo_mixer_play(*v);
    // The values follow from the distance to 128, less one, times the gain, divided by 32 and cut
    // towards zero. Byte 255 gives 126 * 31 / 32 = 122 and byte 0 gives -(127 * 31 / 32) = -123,
    // while 127 to 130 all give 0.
    const std::vector<int> expected = {-123, -122, -61, 0, 0, 0, 0, 61, 122};
    std::vector<int> scaled;
    // In 16-bit output the mixed sum is multiplied by 256.
    for (int e : expected) scaled.push_back(e * 256);
    EXPECT_EQ(m.mix(), scaled);
}

TEST(Mixer, StereoBytesForVolumesAndPans) {
    struct level_case {
        int volume, pan;
        uint8_t byte;
        int left, right;
    };
    // In 8-bit output silence is 128 and the mixed sum is added to it: 128 + 59 = 187, 128 - 123 =
    // 5, 128 - 27 = 101.
    const level_case cases[] = {
        {0x7fff, 0, 255, 187, 187},       // gain 15: floor(126 * 15 / 32) = 59
        {0x7fff, 0x7fff, 255, 128, 250},  // gain 31 on the right only
        {0x7fff, -0x7fff, 0, 5, 128},     // -123 on the left only
        {0x4000, 0, 0, 101, 97},          // gains 7 and 8 of -128: -27, -31
        {0, 0, 255, 128, 128},
    };
    for (const level_case& c : cases) {
        test_mixer m(1, 3);
        kevo_mixer_voice* v = m.voice(std::vector<uint8_t>(16, c.byte));
        kevo_mixer_set_volume(*v, c.volume);
        kevo_mixer_set_pan(*v, c.pan);
        kevo_mixer_play(*v);
        std::vector<int> expected;
        for (int k = 0; k < 3; ++k) {
            expected.push_back(c.left);
            expected.push_back(c.right);
        }
        EXPECT_EQ(m.mix(), expected) << c.volume << " " << c.pan;
    }
}

// At gain 31 the bytes 161, 193, 225 and 96 give 31, 62, 93 and -30, so the
// output tells which data byte each frame read (-1: nothing).
const std::vector<uint8_t> marked = {161, 193, 225, 96};

// Mixes one fragment and turns it back into data positions. This works only for a mono 16-bit
// mixer with a single voice at full volume, as the products are those of gain 31; the four
// products differ, so a match is unique.
std::vector<int> read_indices(test_mixer& m) {
    const int products[] = {31, 62, 93, -30};
    std::vector<int> indices;
    for (int value : m.mix()) {
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (value == products[i] * 256) index = i;
        indices.push_back(index);
    }
    return indices;
}

// A voice moves on by rate / output rate bytes per frame. At 12288 / 8192 = 1.5 the positions are
// 0, 1.5 and 3; then 4.5 passes the end and becomes 0.5, followed by 2 and 3.5. The next step
// reaches 5, which becomes 0 and not 1, because the whole part of the overshoot is dropped.
TEST(Mixer, PitchSteppingAndLooping) {
    struct pitch_case {
        int rate;
        int loop;
        // Two fragments in a row, so that a position lost between them would show.
        std::vector<int> first, second;
    };
    // An output rate of 2^13 makes the fraction steps exact.
    const pitch_case cases[] = {
        {8192, 1, {0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2, 3}},
        {4096, 1, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {16384, 1, {0, 2, 0, 2, 0, 2, 0, 2}, {0, 2, 0, 2, 0, 2, 0, 2}},
        // A loop goes back to the data start and keeps only the fraction.
        {12288, 1, {0, 1, 3, 0, 2, 3, 0, 1}, {3, 0, 2, 3, 0, 1, 3, 0}},
        // Without loop the voice ends and is gone from the next fragment.
        {8192, 0, {0, 1, 2, 3, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {16384, 0, {0, 2, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1}},
        // A rate of 0 stands on its byte.
        {0, 1, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const pitch_case& c : cases) {
        test_mixer m(0, 8, 8192, 1);
        kevo_mixer_voice* v = m.voice(marked, 0, c.loop);
        kevo_mixer_set_rate(*v, c.rate);
        kevo_mixer_play(*v);
        EXPECT_EQ(read_indices(m), c.first) << c.rate << " loop " << c.loop;
        EXPECT_EQ(read_indices(m), c.second) << c.rate << " loop " << c.loop;
        if (!c.loop) {
            EXPECT_FALSE(v->flags & kevo_voice_playing);
        }
    }
}

TEST(Mixer, BudgetHearsTheNewestOfEqualLoudness) {
    test_mixer m(0, 8, 8000, 0, 16);
    std::vector<kevo_mixer_voice*> quiet;
    for (int i = 0; i < 20; ++i) {
        // The first four voices are the oldest and the only ones that pull the sum down, so the
        // result tells whether any of them was heard.
        kevo_mixer_voice* v = m.voice(std::vector<uint8_t>(64, i < 4 ? 0 : 255));
        kevo_mixer_set_volume(*v, 1025);  // gain 1: +3 for 255, -3 for 0
        kevo_mixer_play(*v);
        if (i < 4) quiet.push_back(v);
    }
    // Started last, but with gain 0: it must not take one of the 16 places from an audible voice.
    kevo_mixer_voice* silent = m.voice(std::vector<uint8_t>(20, 255));
    kevo_mixer_set_volume(*silent, 0);
    kevo_mixer_set_rate(*silent, 24000);
    kevo_mixer_play(*silent);

    // The 16 newest voices add 3 each, which makes 176. Mixing all twenty would give 128 + 48 - 12
    // = 164.
    EXPECT_EQ(m.mix(), std::vector<int>(8, 128 + 16 * 3));
    // Over-budget and silent voices move on all the same.
    for (kevo_mixer_voice* v : quiet) EXPECT_EQ(kevo_mixer_get_position(*v), 8);
    // Three bytes per frame over eight frames make 24, and 24 modulo 20 is 4. The silent voice is
    // thus moved by the whole fragment at once; stepping with the return to the data start that
    // heard voices make would end at 3.
    EXPECT_EQ(kevo_mixer_get_position(*silent), 24 % 20);
}

TEST(Mixer, ChangesWaitForTheNextZeroCrossing) {
    // Top bits 1 1 1 0 0 0 1 1: the second fragment starts inside the low
    // half-wave, which ends after two frames.
    const std::vector<uint8_t> wave = {200, 200, 200, 60, 60, 60, 200, 200};
    struct change_case {
        const char* name;
        void (*change)(kevo_mixer_voice&);
        std::vector<int> second;
        // Looked at after the second fragment, since a stop asked for in the middle of a wave
        // takes effect only while mixing.
        bool playing_after;
    };
    // At full volume byte 200 gives 68, so 196, and byte 60 gives -64, so 64. Each change holds
    // off for the two remaining 60s and takes hold where the data returns to 200: a stop then
    // gives 128, and the lower volume gives 33 instead of 68.
    const change_case cases[] = {
        {"stop", [](kevo_mixer_voice& v) { kevo_mixer_stop(v); }, {64, 64, 128, 128}, false},
        {"volume", [](kevo_mixer_voice& v) { kevo_mixer_set_volume(v, 0x4000); }, {64, 64, 161, 161}, true},
        {"restart", [](kevo_mixer_voice& v) { kevo_mixer_play(v); }, {64, 64, 196, 196}, true},
    };
    for (const change_case& c : cases) {
        test_mixer m(0, 4);
        kevo_mixer_voice* v = m.voice(wave);
        kevo_mixer_play(*v);
        EXPECT_EQ(m.mix(), (std::vector<int>{196, 196, 196, 64})) << c.name;
        c.change(*v);
        EXPECT_EQ(m.mix(), c.second) << c.name;
        EXPECT_EQ(bool(v->flags & kevo_voice_playing), c.playing_after) << c.name;
        if (!c.playing_after) {
            // Once the stop has taken effect the voice is back at its start.
            EXPECT_EQ(kevo_mixer_get_position(*v), 0);
        }
    }
}

TEST(Mixer, StereoVoiceEndingInsideAFragmentEndsOnBothSides) {
    test_mixer m(1, 4);
    kevo_mixer_voice* v = m.voice({255, 255}, 0, 0);
    kevo_mixer_play(*v);
    // Two data bytes fill two frames, four values of 128 + 59. The other two frames are silent on
    // both sides, so neither channel may read on after the other has ended.
    EXPECT_EQ(m.mix(), (std::vector<int>{187, 187, 187, 187, 128, 128, 128, 128}));
}

TEST(Mixer, ClippingOfBothOutputWidths) {
    struct clip_case {
        uint8_t byte;
        int output_16bit, expected;
    };
    // Three voices of 122 sum to 366, of -123 to -369.
    const clip_case cases[] = {{255, 0, 255}, {255, 1, 0x7f00}, {0, 0, 0}, {0, 1, -0x7f00}};
    for (const clip_case& c : cases) {
        test_mixer m(0, 2, 8000, c.output_16bit);
        for (int i = 0; i < 3; ++i) kevo_mixer_play(*m.voice(std::vector<uint8_t>(4, c.byte)));
        EXPECT_EQ(m.mix(), (std::vector<int>{c.expected, c.expected})) << int(c.byte) << " " << c.output_16bit;
    }
}

TEST(Mixer, CreationResamplesToTheOutputRate) {
    std::vector<uint8_t> source(100);
    for (int i = 0; i < 100; ++i) source[i] = static_cast<uint8_t>(i);
    test_mixer m(1, 4, 22050);
    kevo_mixer_voice* slow = m.voice(source, 11025);
    ASSERT_TRUE(slow);
    ASSERT_EQ(slow->block->length, 200);
    // Doubling the rate writes every source byte twice.
    for (int k = 0; k < 200; ++k) ASSERT_EQ(slow->block->bytes()[k], k / 2) << k;

    const std::vector<uint8_t> five = {10, 20, 30, 40, 50};
    // Created without the helper, which would switch looping on and spoil the check of the
    // defaults below. It is then listed by hand so that it gets freed.
    kevo_mixer_voice* fast = kevo_mixer_create_sample(m.mixer, five, 44100);
    ASSERT_TRUE(fast);
    m.voices.push_back(fast);
    // Five bytes at half the rate would be 2.5, cut to 2, and every second source byte is taken:
    // 10 and 30.
    ASSERT_EQ(fast->block->length, 2);
    EXPECT_EQ(fast->block->bytes()[0], 10);
    EXPECT_EQ(fast->block->bytes()[1], 30);

    // A new voice plays at the output rate, full volume, centred, no loop.
    EXPECT_EQ(fast->playback_rate, 22050);
    EXPECT_EQ(fast->volume, 0x7fff);
    EXPECT_EQ(fast->pan, 0);
    EXPECT_EQ(fast->flags & kevo_voice_loop, 0u);

    // Half of a single byte is cut to no data at all. Empty data and a negative rate are refused
    // with null in the same way.
    EXPECT_FALSE(m.voice({10}, 44100));  // nothing left after resampling
    EXPECT_FALSE(m.voice({}, 0));
    EXPECT_FALSE(m.voice({10, 20}, -8000));
}

TEST(Mixer, WritesWrapAndKeepTheLastBytes) {
    struct write_case {
        int length, offset;
        int start;  // where the first kept byte lands
        int kept_from;  // index of the first kept source byte
    };
    // The buffer holds 32768 bytes and offsets wrap at that length: 65546 becomes 10 and -50
    // becomes 32718. Of 40000 bytes the last 32768 are kept, from source index 7232, and they land
    // where an unbroken wrapping write would have put them. The second case puts 68 bytes at the
    // end and 232 at the start.
    const write_case cases[] = {
        {40000, 0, 7232, 7232},
        {300, 32768 - 68, 32700, 0},
        {300, 65536 + 10, 10, 0},
        {100, -50, 32718, 0},
    };
    for (const write_case& c : cases) {
        test_mixer m(0, 4);
        kevo_mixer_voice* v = m.voice(std::vector<uint8_t>(32768, 128), 0);
        std::vector<uint8_t> data(static_cast<size_t>(c.length));
        // Neighbouring bytes differ and the pattern repeats only after 256, so data written a few
        // places off would be noticed.
        for (int i = 0; i < c.length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
        kevo_mixer_write(*v, data, c.offset);
        const uint8_t* bytes = v->block->bytes();
        const int written = c.length - c.kept_from;
        for (int i = 0; i < written; ++i)
            ASSERT_EQ(bytes[(c.start + i) % 32768], data[c.kept_from + i]) << c.length << " " << c.offset << " " << i;
        // The byte after the last one written must still hold the initial 128. A write that fills
        // the whole buffer leaves no such byte.
        if (written < 32768) {
            EXPECT_EQ(bytes[(c.start + written) % 32768], 128);
        }
    }
}

TEST(Mixer, DuplicatesShareDataAndStartStopped) {
    test_mixer m(1, 4);
    kevo_mixer_voice* v = m.voice(std::vector<uint8_t>(8, 255));
    kevo_mixer_set_volume(*v, 0x4000);
    kevo_mixer_play(*v);
    // Duplicated while the first voice plays: the copy takes over the volume but not the playing
    // state.
    kevo_mixer_voice* copy = kevo_mixer_duplicate_sample(*v);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->block, v->block);
    EXPECT_EQ(v->block->references, 2);
    EXPECT_FALSE(copy->flags & kevo_voice_playing);
    EXPECT_EQ(copy->left.gain, 7);
    // The channel must point to its own voice. Copying the fields as they are would leave it
    // pointing to the first one.
    EXPECT_EQ(copy->left.owner, copy);

    // Freeing the first keeps the data alive for the copy.
    m.voices.clear();
    kevo_mixer_free_sample(v);
    m.voices.push_back(copy);
    EXPECT_EQ(copy->block->references, 1);
    kevo_mixer_play(*copy);
    // Gains 7 and 8 of byte 255: 27 and 31.
    EXPECT_EQ(m.mix(), (std::vector<int>{155, 159, 155, 159, 155, 159, 155, 159}));
}

}  // namespace
