// The waveOut driver: its format and mix-ahead from the options, refusals,
// and its thread's fragments arriving on an SDL disk device as the exact
// bytes of the mix. Each case runs in a child for its own options.
#include "kevo/internal.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the waveOut driver in child processes and judges it from outside: by the child's exit
// status, by the log it wrote and by the raw bytes SDL's disk device stored. Options, SDL driver
// and log path travel as environment variables, so a child sets them before its first library
// call. A nonzero exit status tells which check inside the child failed. The last test follows
// sound the whole way, from a sample through the mixer and the driver's thread to the file.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct format_case {
    const char* options;
    int rate, frames, budget;
    const char* mixahead_line;
};

TEST(WaveOut, FormatAndMixAheadFromTheOptions) {
    // The expected figures agree with fragments of rate / 64 frames: 22050 / 64 gives 344 and
    // 44100 / 64 gives 689. Such a fragment lasts 15.625 ms, so 1 is logged as 15, 8 as 125 and 32
    // as 500.
    const format_case cases[] = {
        {"", 22050, 344, 16, "Waveout mixahead: 125\n"},
        {"[sound-mixahead:10]", 22050, 344, 16, "Waveout mixahead: 15\n"},      // 0 fragments, raised to 1
        {"[sound-mixahead:1000]", 22050, 344, 16, "Waveout mixahead: 500\n"},   // 64, capped at 32
        {"[sound-rate:44100][sound-channels:8]", 44100, 689, 8, "Waveout mixahead: 125\n"},
    };
    std::string dir = make_scratch_dir("waveout-format");
    int index = 0;
    for (const format_case& c : cases) {
        std::string path = dir + "/log" + std::to_string(index++) + ".txt";
        child_result r = run_in_child([&] {
            setenv("KEVO_OPTIONS", c.options, 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("KEVO_LOGFILE", path.c_str(), 1);
            kevo_audio* audio = kevo_waveout_driver.open(nullptr);
            if (!audio) std::exit(10);
            const kevo_mixer* mixer = kevo_waveout_mixer();
            // The mixer must describe 8-bit stereo, two bytes a frame; the byte checks on the disk
            // output below rely on that layout.
            if (mixer->output_rate != c.rate || mixer->frames != c.frames || mixer->voice_budget != c.budget ||
                mixer->stereo != 1 || mixer->output_16bit != 0)
                std::exit(11);
            if (kevo_waveout_driver.open(nullptr)) std::exit(12);  // one at a time
            kevo_waveout_driver.close(audio);
            // Closing must also withdraw the mixer: a pointer fetched before the close is not to
            // be used after it.
            if (kevo_waveout_mixer()) std::exit(13);
            std::exit(0);
        });
        EXPECT_EQ(r.exit_status, 0) << c.options;
        std::string log = read_whole_file(path);
        EXPECT_TRUE(contains(log, c.mixahead_line)) << log;
        EXPECT_TRUE(contains(log, "Waveout rate: " + std::to_string(c.rate) + "\n")) << log;
        EXPECT_TRUE(contains(log, "Waveout channels: " + std::to_string(c.budget) + "\n")) << log;
        // This line comes from the second open, which the child expects to be refused.
        EXPECT_TRUE(contains(log, "Audio already open\n")) << log;
        for (const char* line : {"Audio thread begin\n", "Closing audio\n", "Audio thread end\n"})
            EXPECT_TRUE(contains(log, line)) << line << log;
    }
}

TEST(WaveOut, RefusalsAreLogged) {
    struct refusal_case {
        const char* options;
        const char* sdl_driver;
        const char* line;
        // False stands for a close with nothing open, the one case that never calls open.
        bool try_open;
    };
    const refusal_case cases[] = {
        {"", "dummy", "Can't close audio, not open\n", false},
        {"", "nosuch", "No audio device\n", true},
        {"[sound-rate:0]", "dummy", "Unsupported sound rate 0\n", true},
    };
    std::string dir = make_scratch_dir("waveout-refusals");
    int index = 0;
    for (const refusal_case& c : cases) {
        std::string path = dir + "/log" + std::to_string(index++) + ".txt";
        child_result r = run_in_child([&] {
            setenv("KEVO_OPTIONS", c.options, 1);
            setenv("SDL_AUDIODRIVER", c.sdl_driver, 1);
            setenv("KEVO_LOGFILE", path.c_str(), 1);
            if (c.try_open && kevo_waveout_driver.open(nullptr)) std::exit(10);
            // Closing null while nothing is open must log and return, so that the child still
            // reaches its exit with 0.
            if (!c.try_open) kevo_waveout_driver.close(nullptr);
            std::exit(0);
        });
        EXPECT_EQ(r.exit_status, 0) << c.line;
        EXPECT_TRUE(contains(read_whole_file(path), c.line)) << c.line;
    }
}

// A file that can't be examined counts as empty, so the wait below can start before the device has
// created it.
long file_size(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

TEST(WaveOut, ThreadQueuesTheMixOnTheDevice) {
    std::string dir = make_scratch_dir("waveout-disk");
    std::string output = dir + "/out.raw";
    std::string log_path = dir + "/log.txt";
    child_result r = run_in_child([&] {
        setenv("KEVO_OPTIONS", "[dsnd:off]", 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        setenv("KEVO_LOGFILE", log_path.c_str(), 1);
        kevo_audio* audio = kevo_open_audio(nullptr);
        // The driver is picked by kevo_open_audio here, so the test stops with 10 if the choice
        // fell on another one.
        if (!audio || kevo_current_audio_driver() != &kevo_waveout_driver) std::exit(10);
        // Full volume, centred, byte 255, looping: 187 on both sides.
        std::vector<uint8_t> loud(4000, 255);
        kevo_sample* sample = kevo_create_sample(audio, loud, 0);
        // One pass is just 4000 bytes; looping keeps the sound going while the test waits for
        // 22050 frames.
        kevo_set_sample_loop(sample, 1);
        kevo_play_sample(sample);
        // Wait, a bounded while, for a second of sound to reach the device.
        for (int i = 0; i < 1000 && file_size(output) < 22050 * 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kevo_stop_sample(sample);
        kevo_free_sample(sample);  // while the driver that made it is open
        kevo_close_audio(audio);
        std::exit(0);
    });
    ASSERT_EQ(r.exit_status, 0);
    std::string bytes = read_whole_file(output);
    // The child's wait ends quietly when its time is up, so too little output is first noticed
    // here.
    ASSERT_GE(bytes.size(), 22050u * 2);
    size_t loud = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint8_t left = static_cast<uint8_t>(bytes[i]), right = static_cast<uint8_t>(bytes[i + 1]);
        ASSERT_EQ(left, right) << i;
        // 128 is silence in unsigned 8-bit sound and may surround the sample, before it starts and
        // after it stops. Another value would mean that the mix was altered on its way to the
        // file.
        ASSERT_TRUE(left == 128 || left == 187) << i << " " << int(left);
        loud += left == 187;
    }
    // 5000 frames are about 0.23 s at 22050 Hz, which leaves ample room for silence mixed before
    // the sample began.
    EXPECT_GT(loud, 5000u);
    std::string log = read_whole_file(log_path);
    EXPECT_FALSE(contains(log, "Write error")) << log;
}

}  // namespace
