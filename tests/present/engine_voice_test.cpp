// Engine voices through the read-back audio driver: the pitch follows the
// engine, Doppler shifts a passing rider, distance and side set the gains,
// a ghost is silent, and a run repeats to the byte.
#include "present/engine_voice.h"

#include "core/globals.h"
#include "kevo/kevo.h"
#include "present/sound_data.h"
#include "sim/drivetrain.h"
#include "support/bike_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int tick_rate = 88320;
constexpr int tick_frames = 690;  // one tick of 1/128 s

void place_listener(float x, float y, float z) {
    eye_position[0] = x;
    eye_position[1] = y;
    eye_position[2] = z;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(eye_matrix, identity, sizeof identity);
    camera_velocity[0] = camera_velocity[1] = camera_velocity[2] = 0;
}

// The mixed sound of a run, channel by channel, centred on 0.
struct recording {
    std::vector<double> left, right;
    std::vector<uint8_t> bytes;
    void add(const uint8_t* fragment) {
        bytes.insert(bytes.end(), fragment, fragment + tick_frames * 2);
        for (int i = 0; i < tick_frames; ++i) {
            left.push_back(fragment[2 * i] - 128.0);
            right.push_back(fragment[2 * i + 1] - 128.0);
        }
    }
};

// |DFT| at f of samples [from, from + n), Hann windowed.
double magnitude_at(const std::vector<double>& x, size_t from, size_t n, double f) {
    const double w = 2.0 * M_PI * f / tick_rate, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        const double s = x[from + i] * hann + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2);
}

// The strongest frequency within 30 % of f, and how far it stands above the
// mean of that band.
struct peak {
    double frequency, prominence;
};
peak find_peak(const std::vector<double>& x, size_t from, size_t n, double f) {
    peak best{0, 0};
    double top = 0, sum = 0;
    int count = 0;
    for (double g = 0.7 * f; g <= 1.3 * f; g *= 1.002, ++count) {
        const double m = magnitude_at(x, from, n, g);
        sum += m;
        if (m > top) {
            top = m;
            best.frequency = g;
        }
    }
    best.prominence = sum > 0 ? top / (sum / count) : 0;
    return best;
}

double level(const std::vector<double>& x, size_t from) {
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i) sum += std::fabs(x[i]);
    return sum / static_cast<double>(x.size() - from);
}

struct engine_voice : ::testing::Test {
    std::unique_ptr<rider_voice> voice = std::make_unique<rider_voice>();
    void SetUp() override {
        sound_data_folder();
        place_listener(0, 0, 0);
        audio_device = kevo_open_audio_readback(nullptr, tick_rate, tick_frames);
        ASSERT_TRUE(audio_device);
    }
    void TearDown() override {
        free_rider_voice(*voice);
        kevo_close_audio(audio_device);
        audio_device = nullptr;
        free_engine_sound_profiles();
    }
    // Ticks of sound, the voice updated once before each; move changes the
    // input for the tick.
    template <class Move>
    recording run(engine_voice_input input, float gain, int ticks, Move move) {
        recording r;
        for (int t = 0; t < ticks; ++t) {
            move(input, t);
            render_engine_voice_from(input, *voice, gain);
            kevo_poll_audio(audio_device);
            r.add(kevo_mix_audio_readback(audio_device));
        }
        return r;
    }
    recording run(engine_voice_input input, float gain, int ticks) {
        return run(input, gain, ticks, [](engine_voice_input&, int) {});
    }
};

engine_voice_input at_rest(float rpm, float torque, float x = 0, float y = 0, float z = -1) {
    return {rpm, torque, {x, y, z}, {0, 0, 0}};
}

TEST_F(engine_voice, PlacementFromPositionAndMotion) {
    struct {
        const char* name;
        float position[3], velocity[3], listener_velocity[3], gain;
        voice_placement expected;
    } cases[] = {
        {"1 ft ahead, full gain", {0, 0, -1}, {}, {}, 1, {44100, 32767, 0}},
        {"49 ft to the right: half", {49, 0, 0}, {}, {}, 1, {44100, 16383, 32767}},
        {"97 ft to the left: a third", {-97, 0, 0}, {}, {}, 1, {44100, 10922, -32767}},
        {"ghost", {3, 0, 0}, {}, {}, 0, {44100, 0, 32767}},
        {"at the listener", {0, 0, 0}, {5, 0, 0}, {}, 1, {44100, 32767, 0}},
        {"approaching at half the speed of sound", {0, 0, -10}, {0, 0, speed_of_sound / 2}, {}, 1, {88200, 27593, 0}},
        {"approaching faster than 7/8 of it", {0, 0, -10}, {0, 0, speed_of_sound * 0.9f}, {}, 1, {5512, 27593, 0}},
        {"receding at half", {0, 0, -10}, {0, 0, -speed_of_sound / 2}, {}, 1, {29400, 27593, 0}},
        {"listener chasing at half", {0, 0, -10}, {}, {0, 0, -speed_of_sound / 2}, 1, {66150, 27593, 0}},
        {"listener fleeing faster than sound", {0, 0, -10}, {}, {0, 0, speed_of_sound * 2}, 1, {100, 27593, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(camera_velocity, c.listener_velocity, sizeof camera_velocity);
        const voice_placement p = place_engine_voice(c.position, c.velocity, c.gain);
        EXPECT_NEAR(p.rate, c.expected.rate, 1);
        EXPECT_EQ(p.volume, c.expected.volume);
        EXPECT_EQ(p.pan, c.expected.pan);
    }
    // The pan follows the listener's right axis, whatever way it faces.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // right axis along -z
    std::memcpy(eye_matrix, turned, sizeof turned);
    const float ahead_right[3] = {0, 0, -20}, still[3] = {};
    EXPECT_EQ(place_engine_voice(ahead_right, still, 1).pan, 32767);
}

TEST_F(engine_voice, FirstCallFillsAheadThenWaitsForThePlayPosition) {
    setup_engine_voice(*voice, "450f", nullptr);
    ASSERT_TRUE(voice->sample);
    EXPECT_EQ(voice->write_index, 11025);
    render_engine_voice_from(at_rest(3000, 30), *voice, 1);
    EXPECT_EQ(voice->write_index, 11025 + 8820);
    EXPECT_EQ(voice->last_rpm, 3000.0f);
    // Caught up with the play position: nothing more until it moves on.
    for (int i = 0; i < 3; ++i) render_engine_voice_from(at_rest(3000, 30), *voice, 1);
    const int caught_up = voice->write_index;
    EXPECT_EQ(caught_up, (kevo_get_sample_position(voice->sample) + 4410) % 32768);
    render_engine_voice_from(at_rest(3000, 30, 48, 0, 0), *voice, 1);
    EXPECT_EQ(voice->write_index, caught_up);
}

TEST_F(engine_voice, BelowTheMinimumTheFiringsFollowIt) {
    setup_engine_voice(*voice, nullptr, nullptr);  // built-in four-stroke
    run(at_rest(500, 0), 1, 8);
    EXPECT_NEAR(voice->firing_frequency, 1000.0f * 0.5f / 60.0f, 1e-3);
    run(at_rest(6000, 0), 1, 20);
    EXPECT_NEAR(voice->firing_frequency, 50.0f, 1e-3);
}

TEST_F(engine_voice, OneCellTableCarriesTheWholeCycleOnTheLastCursor) {
    write_sound_file("voice/one.raw", raw_samples(441 * 2, 8000));
    const std::string table = "SOUNDTABLE 1 1\n3000\n1\n-1 2 @voice/one.raw\n";
    write_sound_file("voice/one.soundtable", table);
    add_fuzz_seed("braap", table + "soundtable @fuzz.soundtable\n");
    write_sound_file("voice/one.braap", "soundtable @voice/one.soundtable\n");
    setup_engine_voice(*voice, "250", "@voice/one.png");
    ASSERT_STREQ(voice->profile.sound_table->name, "@voice/one.soundtable");
    run(at_rest(6000, 1), 1, 4);
    EXPECT_EQ(voice->cursors[3].weight, 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(voice->cursors[i].weight, 0.0f);
    // 100 Hz firings play the 441-sample cycles one to one.
    EXPECT_EQ(voice->cursors[3].step, 1024u);
    // Only the table's samples and no pipe: a steady level, never past the
    // end of the last cycle.
    EXPECT_NEAR(voice->ring[(voice->write_index - 1) & 32767], 8000.0f / 32768.0f, 1e-6);
}

TEST_F(engine_voice, FundamentalFollowsTheEngineSpeed) {
    struct {
        const char* engine_class;
        float firings_per_revolution;
    } engines[] = {{"450f", 0.5f}, {"125", 1.0f}, {nullptr, 0.5f}};
    for (const auto& e : engines) {
        for (float rpm : {3000.0f, 6000.0f, 9000.0f}) {
            SCOPED_TRACE(std::string(e.engine_class ? e.engine_class : "built-in") + " at " + std::to_string(rpm));
            free_rider_voice(*voice);
            setup_engine_voice(*voice, e.engine_class, nullptr);
            const recording r = run(at_rest(rpm, 40), 1, 192);  // 1.5 s
            const double f = rpm * e.firings_per_revolution / 60.0;
            const peak p = find_peak(r.left, tick_rate / 2, tick_rate, f);
            EXPECT_NEAR(p.frequency / f, 1.0, 0.03);
            EXPECT_GT(p.prominence, 3.0);
        }
    }
}

TEST_F(engine_voice, DopplerShiftsAPassingRider) {
    setup_engine_voice(*voice, "125", nullptr);
    const float v = speed_of_sound / 4, rpm = 9000;
    const double f = rpm / 60.0;
    // From 285 ft before the listener to 285 ft past it, 8 ft to the side,
    // in two seconds.
    const recording r = run(engine_voice_input{rpm, 15, {-v, 0, 8}, {v, 0, 0}}, 1, 256,
                            [&](engine_voice_input& in, int t) { in.position[0] = -v + v * static_cast<float>(t) / 128; });
    const auto expected = [&](double t0, double t1) {
        double sum = 0;
        for (int i = 0; i < 100; ++i) {
            const double x = -v + v * (t0 + (t1 - t0) * (i + 0.5) / 100);
            const double cosine = -x / std::sqrt(x * x + 64);  // velocity along the way to the listener
            sum += 1.0 / (1.0 - v * cosine / speed_of_sound) / 100;
        }
        return f * sum;
    };
    const double approach = expected(0.3, 0.9), away = expected(1.1, 1.7);
    EXPECT_NEAR(approach / f, 4.0 / 3.0, 0.02);
    EXPECT_NEAR(away / f, 0.8, 0.02);
    const size_t n = static_cast<size_t>(0.6 * tick_rate);
    // It passes from the left to the right: both channels together.
    std::vector<double> both(r.left.size());
    for (size_t i = 0; i < both.size(); ++i) both[i] = r.left[i] + r.right[i];
    EXPECT_NEAR(find_peak(both, static_cast<size_t>(0.3 * tick_rate), n, approach).frequency / approach, 1.0, 0.03);
    EXPECT_NEAR(find_peak(both, static_cast<size_t>(1.1 * tick_rate), n, away).frequency / away, 1.0, 0.03);
}

TEST_F(engine_voice, DistanceAndSideSetTheChannelGains) {
    struct {
        const char* name;
        float x, z;
        double left, right;  // against the level of one side at 1 ft ahead
    } cases[] = {
        {"1 ft ahead", 0, -1, 1, 1},
        {"49 ft ahead: half", 0, -49, 0.5, 0.5},
        {"49 ft right: all right, at the centre's full level", 49, 0, 0, 1},
        {"97 ft left", -97, 0, 2.0 / 3, 0},
    };
    double reference = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        free_rider_voice(*voice);
        setup_engine_voice(*voice, "250f", nullptr);
        const recording r = run(at_rest(5000, 18, c.x, 0, c.z), 1, 96);
        const double l = level(r.left, tick_rate / 3), rr = level(r.right, tick_rate / 3);
        if (reference == 0) reference = l;
        ASSERT_GT(reference, 2.0);
        // The mixer keeps 32 gain steps: 15 of them each side at the centre.
        EXPECT_NEAR(l / reference, c.left, 0.12);
        EXPECT_NEAR(rr / reference, c.right, 0.12);
        if (c.left == 0) {
            EXPECT_EQ(l, 0.0);
        }
        if (c.right == 0) {
            EXPECT_EQ(rr, 0.0);
        }
    }
}

TEST_F(engine_voice, GhostIsSilent) {
    setup_engine_voice(*voice, "450f", nullptr);
    const recording r = run(at_rest(7000, 30), 0, 64);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(r.bytes.size(), 128));
}

TEST_F(engine_voice, SameRunSameBytes) {
    const auto ride = [&] {
        free_rider_voice(*voice);
        setup_engine_voice(*voice, "250", nullptr);
        return run(at_rest(2000, -8, 5, 1, -3), 1, 200, [](engine_voice_input& in, int t) {
                   in.rpm = 2000.0f + 50.0f * static_cast<float>(t);
                   in.torque = t < 120 ? 30.0f : -8.0f;
                   in.position[0] += 0.5f;
                   in.velocity[0] = 64.0f;
               }).bytes;
    };
    const std::vector<uint8_t> first = ride();
    EXPECT_EQ(ride(), first);
    EXPECT_NE(first, std::vector<uint8_t>(first.size(), 128));
}

// The default sounds are loud enough to hear and leave the 8-bit stream
// nearly unclipped, across the rev range, on and off the throttle.
TEST_F(engine_voice, DefaultSoundsStayInsideTheStream) {
    for (const char* engine_class : engine_sound_classes) {
        for (float rpm : {1500.0f, 5000.0f, 9000.0f, 12500.0f})
            for (float torque : {-20.0f, 40.0f}) {
                SCOPED_TRACE(std::string(engine_class) + " at " + std::to_string(rpm) + ", " + std::to_string(torque));
                free_rider_voice(*voice);
                setup_engine_voice(*voice, engine_class, nullptr);
                for (int i = 0; i < 3; ++i) render_engine_voice_from(at_rest(rpm, torque), *voice, 1);
                int clipped = 0;
                double sum = 0;
                for (int i = 0; i < 8820; ++i) {
                    const float s = voice->ring[(voice->write_index - 1 - i) & 32767];
                    clipped += std::fabs(s) > 1.0f;
                    sum += s * s;
                }
                EXPECT_LT(clipped, 8820 / 200);
                EXPECT_GT(std::sqrt(sum / 8820), torque > 0 ? 0.1 : 0.03);
            }
    }
}

// A two-stroke 125 and a four-stroke 450 at the same engine speed: the
// 125 fires twice as often, and its sound is brighter.
TEST_F(engine_voice, TwoStrokeAndFourStrokeSoundApart) {
    double centroid[2] = {};
    const char* classes[2] = {"125", "450f"};
    for (int k = 0; k < 2; ++k) {
        free_rider_voice(*voice);
        setup_engine_voice(*voice, classes[k], nullptr);
        const recording r = run(at_rest(8000, 40), 1, 128);
        double weighted = 0, total = 0;
        for (double f = 50; f < 5000; f *= 1.05) {
            const double m = magnitude_at(r.left, tick_rate / 2, tick_rate / 4, f);
            weighted += f * m;
            total += m;
        }
        centroid[k] = weighted / total;
    }
    EXPECT_GT(centroid[0], centroid[1] * 1.2);
}

struct bike_voice : bike_world_fixture {};

// The voice reads a bike's engine and frame: the engine speed sets the
// firings, the frame's place the gains.
TEST_F(bike_voice, ReadsTheBike) {
    sound_data_folder();
    place_listener(0, 0, 0);
    audio_device = kevo_open_audio_readback(nullptr, tick_rate, tick_frames);
    ASSERT_TRUE(audio_device);
    const bike_info* info = nullptr;
    for (const bike_info* i : bike_info_list)
        if (i && std::string(i->engine_class) == "125") info = info ? info : i;
    ASSERT_TRUE(info);
    b->info = *info;
    b->bodies[frame_body] = dBodyCreate(world);
    dBodySetPosition(b->bodies[frame_body], 49, 0, 0);
    b->engine_speed = 7200.0f / static_cast<float>(rad_per_s_to_rpm);
    b->throttle = 1;
    std::unique_ptr<rider_voice> voice = std::make_unique<rider_voice>();
    setup_rider_engine_sound(*voice, b.get(), nullptr);
    EXPECT_STREQ(voice->profile.sound_table->name, "@sounds/125.soundtable");
    recording r;
    for (int i = 0; i < 64; ++i) {
        render_engine_voice(*b, *voice, 0, 1);
        r.add(kevo_mix_audio_readback(audio_device));
    }
    EXPECT_NEAR(voice->firing_frequency, 120.0f, 10.0f);  // with the profile's wander
    // 49 ft to the right: nothing on the left, half the full level on the right.
    EXPECT_EQ(level(r.left, tick_rate / 4), 0.0);
    EXPECT_GT(level(r.right, tick_rate / 4), 2.0);
    free_rider_voice(*voice);
    kevo_close_audio(audio_device);
    audio_device = nullptr;
    free_engine_sound_profiles();
}

}  // namespace
