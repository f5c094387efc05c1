// The read-back driver through the audio front: one tick of sound per call,
// the exact bytes of a known mix, and a stream rewritten while it plays.
#include "kevo/internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int tick_rate = 88320;
constexpr int tick_frames = 690;

struct readback : ::testing::Test {
    kevo_audio* audio = nullptr;
    std::vector<kevo_sample*> samples;
    void SetUp() override {
        audio = kevo_open_audio_readback(nullptr, tick_rate, tick_frames);
        ASSERT_TRUE(audio);
    }
    void TearDown() override {
        for (kevo_sample* sample : samples) kevo_free_sample(sample);
        kevo_close_audio(audio);
        EXPECT_EQ(kevo_current_audio_driver(), nullptr);
    }
    kevo_sample* sample(const std::vector<uint8_t>& data, int rate) {
        kevo_sample* s = kevo_create_sample(audio, data, rate);
        if (s) samples.push_back(s);
        return s;
    }
    std::vector<uint8_t> tick() {
        const uint8_t* bytes = kevo_mix_audio_readback(audio);
        return bytes ? std::vector<uint8_t>(bytes, bytes + tick_frames * 2) : std::vector<uint8_t>{};
    }
};

std::vector<uint8_t> frames_of(uint8_t left, uint8_t right, int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(left);
        bytes.push_back(right);
    }
    return bytes;
}

TEST_F(readback, SilenceIsOneTickOfMidpointBytes) {
    EXPECT_EQ(kevo_current_audio_driver(), &kevo_readback_driver);
    EXPECT_EQ(kevo_poll_audio(audio), 1);
    EXPECT_EQ(tick(), std::vector<uint8_t>(1380, 128));
    // Never chosen by the normal open, and only one driver at a time.
    EXPECT_EQ(kevo_readback_driver.open(nullptr), nullptr);
    EXPECT_EQ(kevo_open_audio_readback(nullptr, tick_rate, tick_frames), nullptr);
    EXPECT_EQ(kevo_open_audio(nullptr), nullptr);
}

TEST_F(readback, KnownMixOfTwoVoices) {
    // A: full volume, centred, byte 255 looping: 59 on each side.
    kevo_sample* a = sample(std::vector<uint8_t>(1000, 255), 0);
    kevo_set_sample_loop(a, 1);
    kevo_play_sample(a);
    // B: recorded at half the output rate, so each byte plays twice; full
    // right; once.
    kevo_sample* b = sample({0, 255, 64}, tick_rate / 2);
    kevo_set_sample_pan(b, 0x7fff);
    kevo_play_sample(b);

    std::vector<uint8_t> expected;
    for (uint8_t right : {64, 64, 255, 255, 126, 126}) {  // 59-123, 59+122 clipped, 59-61
        expected.push_back(187);
        expected.push_back(right);
    }
    const std::vector<uint8_t> rest = frames_of(187, 187, tick_frames - 6);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(tick(), expected);
    EXPECT_EQ(kevo_get_sample_position(b), 0);  // done and gone
    EXPECT_EQ(tick(), frames_of(187, 187, tick_frames));
    EXPECT_EQ(kevo_get_sample_position(a), (2 * tick_frames) % 1000);
}

TEST_F(readback, StreamRewrittenWhilePlaying) {
    kevo_sample* stream = sample(std::vector<uint8_t>(32768, 128), 0);
    ASSERT_TRUE(stream);
    kevo_set_sample_loop(stream, 1);
    kevo_play_sample(stream);
    EXPECT_EQ(tick(), frames_of(128, 128, tick_frames));
    ASSERT_EQ(kevo_get_sample_position(stream), tick_frames);

    // New sound written just ahead of the play position is heard there.
    kevo_write_sample(stream, std::vector<uint8_t>(490, 255), tick_frames + 100);
    std::vector<uint8_t> expected = frames_of(128, 128, 100);
    const std::vector<uint8_t> loud = frames_of(187, 187, 490);
    const std::vector<uint8_t> quiet = frames_of(128, 128, 100);
    expected.insert(expected.end(), loud.begin(), loud.end());
    expected.insert(expected.end(), quiet.begin(), quiet.end());
    EXPECT_EQ(tick(), expected);

    // A stream's rate is the caller's: half the output rate moves half as
    // far, less the truncation of the fraction step (690 x 0.49998 = 344.99).
    kevo_set_sample_rate(stream, tick_rate / 2);
    tick();
    const int after_half = 2 * tick_frames + 344;
    EXPECT_EQ(kevo_get_sample_position(stream), after_half);

    // A write across the end wraps to the start; the loop plays both parts,
    // then the earlier loud stretch again.
    kevo_set_sample_rate(stream, tick_rate);
    kevo_write_sample(stream, std::vector<uint8_t>(40, 0), 32768 - 20);
    int low = 0, loud_frames = 0, other = 0;
    for (int i = 0; i < 50; ++i) {
        const std::vector<uint8_t> bytes = tick();
        for (size_t k = 0; k < bytes.size(); k += 2) {
            ASSERT_EQ(bytes[k], bytes[k + 1]);
            if (bytes[k] == 69) low += 1;  // 128 - 59
            else if (bytes[k] == 187) loud_frames += 1;
            else if (bytes[k] != 128) other += 1;
        }
    }
    EXPECT_EQ(low, 40);
    EXPECT_EQ(loud_frames, 490);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(kevo_get_sample_position(stream), (after_half + 50 * tick_frames) % 32768);
}

TEST_F(readback, DuplicatePlaysTheSharedDataOnItsOwn) {
    kevo_sample* original = sample(std::vector<uint8_t>(2000, 255), 0);
    kevo_sample* copy = kevo_duplicate_sample(original);
    ASSERT_TRUE(copy);
    samples.push_back(copy);
    kevo_set_sample_pan(copy, -0x7fff);
    kevo_play_sample(copy);
    EXPECT_EQ(tick(), frames_of(250, 128, tick_frames));
    EXPECT_EQ(kevo_get_sample_position(original), 0);
}

}  // namespace
