// The audio front: which driver opens for the options and the audio devices
// at hand, one driver at a time, and reopening after a close. Each case runs
// in a child, since the options are read once per process.
#include "kevo/internal.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks which audio driver the front opens, that a second open is refused until the first is
// closed, and how many voices the read-back mix may hear. The work happens in child processes,
// which set their environment before the first audio call and report back through the exit status.
// These values double as that status in the driver choice test, and starting at 1 keeps them apart
// from the 0 of an ordinary exit.
enum opened { none = 1, dsound = 2, waveout = 3, readback = 4 };

// Tells drivers apart by the address of their driver table; one that is neither null, DirectSound
// nor waveOut counts as read-back.
int which() {
    const kevo_audio_driver* driver = kevo_current_audio_driver();
    if (!driver) return none;
    if (driver == &kevo_dsound_driver) return dsound;
    if (driver == &kevo_waveout_driver) return waveout;
    return readback;
}

struct choice_case {
    const char* options;
    const char* sdl_driver;
    int expected;
    // Empty means that nothing may be logged. Null means that the log is searched for known lines
    // instead of being compared whole.
    const char* log;  // the whole log, time stamps left out
};

// Drops everything up to and including the first "] " of each line and keeps the rest with its
// newline. Each line must contain that mark. A last line without a newline is kept to the end of
// the text.
std::string without_stamps(const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size() - 1;
        size_t text = log.find("] ", at);
        out += log.substr(text + 2, end + 1 - (text + 2));
        at = end + 1;
    }
    return out;
}

TEST(AudioFront, DriverChoice) {
    // The audio thread logs too, so only the order of the open's own lines holds.
    const std::string waveout_log =
        "Opening waveOut audio...\nFound a System audio output device\nWaveout rate: 22050\n"
        "Waveout channels: 16\nWaveout mixahead: 125\n";
    // The rows follow the fallback order: DirectSound first, then waveOut, then nothing. An
    // unrecognized dsnd setting is logged and otherwise acts as if absent. With an SDL driver that
    // does not exist, DirectSound fails without a log line, so the last row's text comes from
    // waveOut alone.
    const choice_case cases[] = {
        {"", "dummy", dsound, ""},
        {"[dsnd:maybe]", "dummy", dsound, "unrecognized setting for dsnd\n"},
        {"[dsnd:off]", "dummy", waveout, nullptr},
        {"[dsnd:off][waveout:off]", "dummy", none, ""},
        {"[waveout:off]", "nosuch", none, ""},
        {"", "nosuch", none, "Opening waveOut audio...\nNo audio device\n"},
    };
    std::string dir = make_scratch_dir("audio-front");
    int index = 0;
    for (const choice_case& c : cases) {
        // A separate file for each case keeps one child's log out of the next comparison.
        std::string path = dir + "/log" + std::to_string(index++) + ".txt";
        child_result r = run_in_child([&] {
            setenv("KEVO_OPTIONS", c.options, 1);
            setenv("SDL_AUDIODRIVER", c.sdl_driver, 1);
            setenv("KEVO_LOGFILE", path.c_str(), 1);
            // Flags inherited from the caller's environment could change how the log is written.
            unsetenv("KEVO_LOGFILE_FLAGS");
            kevo_audio* audio = kevo_open_audio(nullptr);
            // Read before the close, which leaves no current driver.
            const int first = which();
            // The returned pointer and the current driver must agree on whether something opened.
            // 20 is outside the enum, so it cannot pass for a driver.
            if ((audio != nullptr) != (first != none)) std::exit(20);
            kevo_close_audio(audio);
            std::exit(first);
        });
        EXPECT_EQ(r.exit_status, c.expected) << c.options << " " << c.sdl_driver;
        std::string log = read_whole_file(path);
        if (c.log) {
            // An empty log was never opened.
            std::string expected = *c.log ? "Logfile \"" + path + "\" opened\nKEVO 0.31\n" + c.log : "";
            EXPECT_EQ(without_stamps(log), expected) << c.options << " " << c.sdl_driver;
        } else {
            EXPECT_NE(without_stamps(log).find(waveout_log), std::string::npos) << log;
            for (const char* line : {"Audio opened!\n", "Closing audio\n"})
                EXPECT_NE(log.find(line), std::string::npos) << log;
        }
    }
}

TEST(AudioFront, OneDriverAtATimeAndReopenAfterClose) {
    // Each step has its own exit code, 10 to 16, so a failing status names the step that broke.
    child_result r = run_in_child([] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        kevo_audio* first = kevo_open_audio(nullptr);
        if (!first || which() != dsound) std::exit(10);
        // A refused open must return null and also leave the first driver current, whether the
        // normal or the read-back open was asked for.
        if (kevo_open_audio(nullptr) || which() != dsound) std::exit(11);
        if (kevo_open_audio_readback(nullptr, 88320, 690) || which() != dsound) std::exit(12);
        // Samples still play on the first driver.
        const uint8_t data[64] = {};
        kevo_sample* sample = kevo_create_sample(first, data, 0);
        if (!sample || kevo_play_sample(sample) != 1) std::exit(13);
        kevo_free_sample(sample);
        kevo_close_audio(first);
        if (which() != none) std::exit(14);

        // Read-back was refused above while DirectSound was open; after the close the same call
        // succeeds.
        kevo_audio* recorder = kevo_open_audio_readback(nullptr, 88320, 690);
        if (!recorder || which() != readback) std::exit(15);
        kevo_close_audio(recorder);
        kevo_audio* again = kevo_open_audio(nullptr);
        if (!again || which() != dsound) std::exit(16);
        kevo_close_audio(again);
        // Closing with nothing open is harmless.
        kevo_close_audio(nullptr);
        std::exit(0);
    });
    EXPECT_EQ(r.exit_status, 0) << r.err;
}

TEST(AudioFront, ReadbackBudgetFromSoundChannels) {
    child_result r = run_in_child([] {
        // Allows a single voice in the mix. It is set inside the child, before the open that reads
        // it.
        setenv("KEVO_OPTIONS", "[sound-channels:1]", 1);
        kevo_audio* audio = kevo_open_audio_readback(nullptr, 8000, 4);
        if (!audio) std::exit(10);
        // Two loud voices, one heard.
        const uint8_t loud[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        kevo_sample* a = kevo_create_sample(audio, loud, 0);
        kevo_sample* b = kevo_create_sample(audio, loud, 0);
        kevo_set_sample_pan(a, -0x7fff);
        kevo_set_sample_pan(b, -0x7fff);
        kevo_play_sample(a);
        kevo_play_sample(b);
        const uint8_t* bytes = kevo_mix_audio_readback(audio);
        // One loud voice panned fully left adds 122 to the midpoint, 128 + 122 = 250. A second one
        // would push the byte to its limit, 255, so 250 shows that one was left out. The right
        // side stays at 128.
        std::exit(bytes[0] == 250 && bytes[1] == 128 ? 0 : 11);
    });
    EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
