// The DirectSound driver: the decibel mapping, the sound card's buffers
// mixed by hand, and the driver's samples on an SDL dummy device.
#include "kevo/internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the DirectSound-style sound path from the bottom up. The first tests cover the conversion
// of linear volume and pan to hundredths of a decibel. The card tests then create buffers on a
// card with no device and compare the mixed floats. The driver tests open the driver itself and
// look through its samples at the buffers beneath, ending with a simulated game loop and device
// callback. Here halving the volume costs 602, so 0x4000 gives -602 and 0x2000 gives -1204, while
// zero and negative volumes get the floor, -10000.
TEST(DSound, DecibelTable) {
    const int cases[][2] = {
        {0x7fff, 0}, {0x4000, -602}, {0x3fff, -603}, {0, -10000}, {-1, -10000}, {0x8000, 0}, {0x2000, -1204},
    };
    for (const auto& c : cases) EXPECT_EQ(kevo_dsound_db(c[0]), c[1]) << c[0];
}

// The volume value is the louder side's level, and the pan value says how far the other side lies
// below it, positive when the left is quieter. In the last row the right side has three quarters
// of full amplitude, -250, and the left is 603 lower.
TEST(DSound, VolumeAndPanLevels) {
    struct level_case {
        int volume, pan, volume_value, pan_value;
    };
    const level_case cases[] = {
        {0x7fff, 0, -603, 0},           // centred: half the amplitude on each side
        {0x7fff, -0x7fff, 0, -10000},   // only the left side
        {0x7fff, 0x7fff, 0, 10000},     // only the right side
        {0, 0, -10000, 0},
        {0x7fff, 0x4000, -250, 603},
    };
    for (const level_case& c : cases) {
        // No case expects 1, so an output that was left unset fails the comparison.
        int volume = 1, pan = 1;
        kevo_dsound_levels(c.volume, c.pan, volume, pan);
        EXPECT_EQ(volume, c.volume_value) << c.volume << " " << c.pan;
        EXPECT_EQ(pan, c.pan_value) << c.volume << " " << c.pan;
    }
}

// A card without a device, mixed by hand.
struct card_fixture : ::testing::Test {
    kevo_sound_card card;
    std::vector<kevo_sound_buffer*> buffers;
    // Runs before the fixture's members are destroyed, so the card still exists while its buffers
    // are released.
    void TearDown() override {
        for (kevo_sound_buffer* buffer : buffers) kevo_release_sound_buffer(buffer);
    }
    // Creates a buffer, fills it from offset 0 and leaves its release to the teardown. A refused
    // buffer comes back null and is not recorded.
    kevo_sound_buffer* buffer(const std::vector<uint8_t>& data, int rate, int frequency_control) {
        kevo_sound_buffer* b = kevo_create_sound_buffer(card, static_cast<int>(data.size()), rate, frequency_control);
        if (b) {
            kevo_write_sound_buffer(*b, data, 0);
            buffers.push_back(b);
        }
        return b;
    }
    // Returns interleaved left and right floats, so frame n is at out[2n] and out[2n + 1].
    std::vector<float> mix(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
        kevo_mix_sound_buffers(card, out);
        return out;
    }
};

TEST_F(card_fixture, FrequencyChangesThePitch) {
    // A two-byte square wave at 22050 Hz on a 44100 Hz card.
    kevo_sound_buffer* b = buffer({192, 64, 192, 64}, 22050, 1);
    ASSERT_TRUE(b);
    kevo_play_sound_buffer(*b, 1);
    std::vector<float> normal = mix(4);
    // Bytes are centred on 128, so 192 is 0.5 and 64 is -0.5. Two output frames pass per byte, and
    // the second is the midpoint of its neighbours, here 0. Each value appears twice, for left and
    // right.
    const std::vector<float> at_22050 = {0.5f, 0.5f, 0.0f, 0.0f, -0.5f, -0.5f, 0.0f, 0.0f};
    EXPECT_EQ(normal, at_22050);

    ASSERT_EQ(kevo_set_sound_buffer_frequency(*b, 11025), 1);
    // The first mix moved the position two bytes on. From 0, eight frames at a quarter byte each
    // cross two bytes, in steps of 0.25.
    kevo_set_sound_buffer_position(*b, 0);
    const std::vector<float> at_11025 = {0.5f, 0.5f, 0.25f, 0.25f, 0.0f, 0.0f, -0.25f, -0.25f,
                                         -0.5f, -0.5f, -0.25f, -0.25f, 0.0f, 0.0f, 0.25f, 0.25f};
    EXPECT_EQ(mix(8), at_11025);

    // 0 goes back to the data's own rate; out of range is refused.
    EXPECT_EQ(kevo_set_sound_buffer_frequency(*b, 0), 1);
    EXPECT_EQ(b->frequency, 22050);
    EXPECT_EQ(kevo_set_sound_buffer_frequency(*b, 50), 0);
    EXPECT_EQ(b->frequency, 22050);

    // Created without frequency control, so even a rate that the other buffer accepted is refused
    // and the old one stays.
    kevo_sound_buffer* fixed = buffer({128, 128, 128, 128}, 22050, 0);
    EXPECT_EQ(kevo_set_sound_buffer_frequency(*fixed, 11025), 0);
    EXPECT_EQ(fixed->frequency, 22050);
}

TEST_F(card_fixture, VolumeAndPanAttenuate) {
    struct attenuation_case {
        int volume, pan;
        float left, right;
    };
    // The data is a constant 0.5, so -602 halves it to 0.25. A pan of 602 does the same to the
    // left side alone.
    const attenuation_case cases[] = {
        {0, 0, 0.5f, 0.5f},
        {-602, 0, 0.25f, 0.25f},
        {0, -10000, 0.5f, 0.0f},
        {0, 10000, 0.0f, 0.5f},
        {-10000, 0, 0.0f, 0.0f},
        {0, 602, 0.25f, 0.5f},
    };
    for (const attenuation_case& c : cases) {
        kevo_sound_buffer* b = buffer({192, 192, 192, 192}, 44100, 0);
        ASSERT_EQ(kevo_set_sound_buffer_volume(*b, c.volume), 1);
        ASSERT_EQ(kevo_set_sound_buffer_pan(*b, c.pan), 1);
        kevo_play_sound_buffer(*b, 0);
        std::vector<float> out = mix(1);
        EXPECT_NEAR(out[0], c.left, 0.001f) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], c.right, 0.001f) << c.volume << " " << c.pan;
        // One frame does not finish the four-byte sound, and the buffer stays on the card until
        // the teardown. Without the stop it would add to the next case's mix.
        kevo_stop_sound_buffer(*b);
    }
    kevo_sound_buffer* b = buffers.back();
    // Attenuation cannot go above 0, and pan ends at -10000, so both calls are refused.
    EXPECT_EQ(kevo_set_sound_buffer_volume(*b, 1), 0);
    EXPECT_EQ(kevo_set_sound_buffer_pan(*b, -10001), 0);
}

TEST_F(card_fixture, OneShotStopsAtItsEndAndLoopsWrap) {
    kevo_sound_buffer* once = buffer({192, 192, 192, 192}, 44100, 0);
    kevo_play_sound_buffer(*once, 0);
    std::vector<float> out = mix(6);
    // Four bytes at the card's rate last four frames: out[6] is the left side of the last one,
    // out[8] the silence after it.
    EXPECT_EQ(out[6], 0.5f);
    EXPECT_EQ(out[8], 0.0f);
    EXPECT_FALSE(once->playing);
    EXPECT_EQ(kevo_get_sound_buffer_position(*once), 0);

    kevo_sound_buffer* loop = buffer({192, 64, 128, 128, 128}, 44100, 0);
    kevo_play_sound_buffer(*loop, 1);
    // Seven frames over five bytes wrap once and leave the position at 7 - 5 = 2.
    mix(7);
    EXPECT_TRUE(loop->playing);
    EXPECT_EQ(kevo_get_sound_buffer_position(*loop), 2);
}

// The driver on SDL's dummy device.
struct driver_fixture : ::testing::Test {
    kevo_audio* audio = nullptr;
    std::vector<kevo_sample*> samples;
    void SetUp() override {
        audio = kevo_dsound_driver.open(nullptr);
        ASSERT_TRUE(audio);
    }
    // Samples are freed first, while the audio they were created on is still open.
    void TearDown() override {
        for (kevo_sample* sample : samples) kevo_dsound_driver.free_sample(sample);
        kevo_dsound_driver.close(audio);
    }
    // The cast exposes the driver's own fields to the tests, and a null result stays null.
    // Successful samples are freed by the teardown.
    kevo_dsound_sample* sample(const std::vector<uint8_t>& data, int rate) {
        kevo_sample* s = kevo_dsound_driver.create_sample(audio, data, rate);
        if (s) samples.push_back(s);
        return static_cast<kevo_dsound_sample*>(s);
    }
};

TEST_F(driver_fixture, StreamsVaryTheirRateOthersDoNot) {
    // Rate 0 asks for a stream, which gets 22050 and a variable rate. The second sample names
    // 22050 itself and is fixed, so equal frequencies do not mean equal control.
    kevo_dsound_sample* stream = sample(std::vector<uint8_t>(256, 128), 0);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->buffer->frequency, 22050);
    EXPECT_EQ(stream->buffer->frequency_control, 1);
    EXPECT_EQ(kevo_dsound_driver.set_sample_rate(stream, 11025), 1);
    EXPECT_EQ(stream->buffer->frequency, 11025);

    kevo_dsound_sample* fixed = sample(std::vector<uint8_t>(256, 128), 22050);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(kevo_dsound_driver.set_sample_rate(fixed, 11025), 0);
    EXPECT_EQ(fixed->buffer->frequency, 22050);

    EXPECT_FALSE(sample({}, 0));
}

TEST_F(driver_fixture, LevelsReachTheBuffer) {
    kevo_dsound_sample* s = sample(std::vector<uint8_t>(256, 128), 0);
    ASSERT_TRUE(s);
    // The card's own defaults until the first change.
    EXPECT_EQ(s->volume, 0x7fff);
    EXPECT_EQ(s->buffer->volume, 0);
    // Setting the volume it already has still changes the buffer: a centred sample gets half the
    // amplitude on each side, -603.
    EXPECT_EQ(kevo_dsound_driver.set_sample_volume(s, 0x7fff), 1);
    EXPECT_EQ(s->buffer->volume, -603);
    // Pan is clamped to -0x7fff. With everything on the left, that side is at full level, so the
    // buffer's volume rises from -603 to 0.
    EXPECT_EQ(kevo_dsound_driver.set_sample_pan(s, -0x9000), 1);
    EXPECT_EQ(s->pan, -0x7fff);
    EXPECT_EQ(s->buffer->pan, -10000);
    EXPECT_EQ(s->buffer->volume, 0);
    EXPECT_EQ(kevo_dsound_driver.set_sample_volume(s, 0), 1);
    EXPECT_EQ(s->buffer->volume, -10000);
}

TEST_F(driver_fixture, WriteLandsInTheCopyAndTheBuffer) {
    kevo_dsound_sample* s = sample(std::vector<uint8_t>(32768, 128), 0);
    ASSERT_TRUE(s);
    std::vector<uint8_t> data(300);
    // Values run from 1 to 250 before repeating, so a copy shifted by one byte would not match.
    for (int i = 0; i < 300; ++i) data[i] = static_cast<uint8_t>(i % 250 + 1);
    // The write starts at 32700: 68 bytes fit before the end and the other 232 wrap to the start.
    // The bytes just outside, 232 and 32699, must keep their 128.
    ASSERT_EQ(kevo_dsound_driver.write_sample(s, data, 32768 - 68), 1);
    for (const uint8_t* bytes : {s->data->bytes(), s->buffer->memory->bytes()}) {
        for (int i = 0; i < 68; ++i) ASSERT_EQ(bytes[32700 + i], data[i]) << i;
        for (int i = 0; i < 232; ++i) ASSERT_EQ(bytes[i], data[68 + i]) << i;
        EXPECT_EQ(bytes[232], 128);
        EXPECT_EQ(bytes[32699], 128);
    }
}

TEST_F(driver_fixture, DuplicateSharesDataAndLoop) {
    kevo_dsound_sample* s = sample({1, 2, 3, 4, 5, 6}, 22050);
    ASSERT_TRUE(s);
    // Any nonzero loop value is expected to end up as flag 1, which 5 shows better than 1 would.
    kevo_dsound_driver.set_sample_loop(s, 5);
    kevo_dsound_driver.set_sample_volume(s, 0x4000);
    kevo_dsound_sample* copy = static_cast<kevo_dsound_sample*>(kevo_dsound_driver.duplicate_sample(s));
    ASSERT_TRUE(copy);
    samples.push_back(copy);
    EXPECT_EQ(copy->data, s->data);
    EXPECT_EQ(s->data->references, 2);
    EXPECT_EQ(copy->buffer->memory, s->buffer->memory);
    EXPECT_EQ(copy->flags, 1);
    // The copy's own volume and pan fields start at 0, although its buffer carries over the level
    // set on the original.
    EXPECT_EQ(copy->volume, 0);
    EXPECT_EQ(copy->pan, 0);
    EXPECT_EQ(copy->buffer->volume, s->buffer->volume);
    EXPECT_EQ(kevo_dsound_driver.play_sample(copy), 1);
    EXPECT_EQ(kevo_dsound_driver.stop_sample(copy), 1);
    EXPECT_EQ(kevo_dsound_driver.poll(audio), 1);
    EXPECT_EQ(kevo_dsound_driver.mix_readback(audio), nullptr);
    EXPECT_EQ(kevo_dsound_driver.open_readback(nullptr, 88320, 690), nullptr);
}

// The engine voices' pattern: a looping 22050 Hz stream that the game
// writes every 16 ms frame to a tenth of a second ahead of its play
// position, heard through the device's own callback in the blocks the
// device asks for, each block mixed when the previous one has played. The
// data of each lap of the stream has its own sign, so a block that reaches
// past the written data is heard as the previous lap (or silence).
TEST_F(driver_fixture, AStreamWrittenAheadOfItsPositionIsAlwaysFresh) {
    auto& record = *static_cast<kevo_dsound_record*>(audio);
    SDL_PauseAudioDevice(record.card.device, 1);  // the test plays the device's part
    const int length = 8192;
    kevo_dsound_sample* stream = sample(std::vector<uint8_t>(length, 128), 0);
    ASSERT_TRUE(stream);
    kevo_dsound_driver.set_sample_loop(stream, 1);
    ASSERT_EQ(kevo_dsound_driver.play_sample(stream), 1);
    auto lap_byte = [&](int64_t position) -> uint8_t { return (position / length) % 2 ? 64 : 192; };

    const int64_t frame_time = 706;  // output frames at 44100 Hz: 16 ms
    const int64_t lead = 2205;       // stream bytes at 22050 Hz: 100 ms
    const int64_t block_frames = static_cast<int64_t>(record.scratch.size()) / 2;
    std::vector<int16_t> block(static_cast<size_t>(block_frames) * 2);
    // The game and device clocks count output frames, while written and played count stream bytes,
    // two frames to a byte. None of them wraps.
    int64_t game_time = 0, device_time = 0, written = 0, played = 0;
    int last_position = 0, stale = 0;
    while (game_time < 2 * 44100) {
        const int position = kevo_dsound_driver.get_sample_position(stream);
        // Turns the wrapping position into a running total: going from 8100 to 100 adds 192. This
        // holds while less than a whole lap plays between two reads.
        played += (position - last_position + length) % length;
        last_position = position;
        std::vector<uint8_t> data;
        // Tops the stream up to 2205 bytes ahead plus the 353 that one game frame plays, so the
        // first pass writes 2558 bytes.
        for (; written < played + lead + frame_time / 2; ++written) data.push_back(lap_byte(written));
        ASSERT_EQ(kevo_dsound_driver.write_sample(stream, data, static_cast<int>((written - data.size()) % length)), 1);
        game_time += frame_time;

        for (; device_time <= game_time; device_time += block_frames) {
            // SDL holds this lock around its own callback calls, so the call by hand takes it too.
            SDL_LockAudioDevice(record.card.device);
            kevo_dsound_fill_device(&record, reinterpret_cast<uint8_t*>(block.data()),
                                    static_cast<int>(block.size() * sizeof(int16_t)));
            SDL_UnlockAudioDevice(record.card.device);
            for (int64_t k = 0; k < block_frames; ++k) {
                const int64_t frame = device_time + k, byte = frame / 2;
                // Odd frames are midpoints of two bytes. At a lap's last byte the neighbours are
                // 192 and 64, whose midpoint 0 matches neither lap.
                if (frame % 2 && byte % length == length - 1) continue;  // between two laps
                const int expected = lap_byte(byte) > 128 ? 16384 : -16384;
                stale += block[2 * k] != expected || block[2 * k + 1] != expected;
            }
        }
    }
    EXPECT_GT(block_frames, 0);
    EXPECT_LE(block_frames, 512) << "the device's block is a few milliseconds";
    EXPECT_EQ(stale, 0) << "frames heard from old data";
}

}  // namespace
