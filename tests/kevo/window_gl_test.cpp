// The game window with its OpenGL context: frames, presentation, and the
// window's SDL events as queued kevo events.
#include "kevo/internal.h"
#include "support/support.h"

#include <SDL.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A real window is driven with synthetic SDL events, and what comes out of the kevo queue or the
// frame calls is compared with the expected result. Most input tests follow one path: build an SDL
// event, push it, let the window pump it, then drain the queue into values of this type. Frame
// tests pair a successful kevo_begin_frame with kevo_end_frame, while a null frame needs no end.
// Tests that change the environment, raise signals or start the message thread run in a new
// process, which reports the failing step by its exit code.
struct event {
    int code, pressed;
    bool operator==(const event&) const = default;
};

// Lets a failed comparison of event lists print readable entries, with the code in hexadecimal as
// the tests write it.
std::ostream& operator<<(std::ostream& out, const event& e) {
    return out << "{0x" << std::hex << e.code << std::dec << ", " << e.pressed << "}";
}

// Drains the queue and drops the time stamps. Tests push SDL events and call this without pumping
// first, so for an unthreaded window kevo_get_event has to do the pumping.
std::vector<event> take_events(kevo_window* window) {
    std::vector<event> events;
    event e{};
    while (kevo_get_event(window, e.code, e.pressed)) events.push_back(e);
    return events;
}

// Pumps until the predicate holds; the X server answers asynchronously.
template <typename Done>
bool pump_until(kevo_window* window, Done done) {
    // Gives up after 500 rounds of at least 2 ms each, about a second, so a change that never
    // arrives fails the test instead of hanging it.
    for (int i = 0; i < 500; ++i) {
        kevo_pump_messages(window);
        if (done()) return true;
        SDL_Delay(2);
    }
    return false;
}

// The window ID ties the key to this window. The other fields stay zero, so the event is not
// marked as a key repeat.
SDL_Event key_event(Uint32 type, SDL_Scancode scancode, kevo_window* window) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window->handle);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // SDL's text field has a fixed size; longer text is cut to fit with its terminator.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    return e;
}

// The window ID is left at zero here, unlike in key_event.
SDL_Event button_event(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event window_event(kevo_window* window, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(window->handle);
    e.window.event = what;
    return e;
}

struct gl_window : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = kevo_open_gl_window("Brovarra", 320, 240, 24, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr);
        // Opening the window may queue events of its own. They are dropped so that each test sees
        // just what it pushes.
        take_events(window);
    }
    void TearDown() override { kevo_close_gl_window(window); }
};

TEST_F(gl_window, DrawsAFrameOfTheClientSize) {
    EXPECT_STREQ(SDL_GetWindowTitle(window->handle), "Brovarra");
    kevo_frame* frame = kevo_begin_frame(window);
    ASSERT_NE(frame, nullptr);
    // Drawing goes through OpenGL, so the frame offers a size but no pixel memory.
    EXPECT_EQ(frame->pixels, nullptr);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    glViewport(0, 0, frame->width, frame->height);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // The pixel is read before kevo_end_frame, because the back buffer's content is undefined
    // after a swap. Green may be off by one since 0.5 x 255 = 127.5 can round either way.
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(kevo_end_frame(window), 1);
}

// The expected codes are the scan code plus 0x1000: Up is 0x148 in the scan code table and arrives
// as 0x1148. A release carries the same code with pressed set to 0.
TEST_F(gl_window, KeysComeOutAsSetOneCodesInTimeOrder) {
    int before_s = 0, before_us = 0, after_s = 0, after_us = 0;
    kevo_get_time(before_s, before_us);
    for (SDL_Event e : {key_event(SDL_KEYDOWN, SDL_SCANCODE_UP, window), key_event(SDL_KEYDOWN, SDL_SCANCODE_A, window),
                        key_event(SDL_KEYUP, SDL_SCANCODE_UP, window), key_event(SDL_KEYDOWN, SDL_SCANCODE_PAUSE, window),
                        key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_DIVIDE, window)})
        SDL_PushEvent(&e);
    kevo_pump_messages(window);
    kevo_get_time(after_s, after_us);

    std::vector<event> events;
    // Starting from the reading taken before the pushes, each stamp is compared with the one
    // before it and the last with the reading taken afterwards. Together the checks prove both the
    // order and the outer bounds.
    int last_s = before_s, last_us = before_us;
    event e{};
    int s = 0, us = 0;
    // Pops straight from the queue, because kevo_get_event doesn't hand out the times.
    while (kevo_pop_event(window->events, e.code, e.pressed, s, us)) {
        events.push_back(e);
        EXPECT_TRUE(kevo_time_not_later(last_s, last_us, s, us));
        last_s = s;
        last_us = us;
    }
    EXPECT_TRUE(kevo_time_not_later(last_s, last_us, after_s, after_us));
    EXPECT_EQ(events, (std::vector<event>{{0x1148, 1}, {0x101e, 1}, {0x1148, 0}, {0x1045, 1}, {0x1135, 1}}));
}

// Each event is stamped with the library clock as it was queued: between a
// reading taken just before its push and one just after. The pushes follow
// a tick of the library clock or of SDL's own count, where the two disagree
// on the millisecond, and the pump runs some milliseconds later.
TEST_F(gl_window, EventsKeepTheClockOfTheirPush) {
    struct pushed {
        int code, pressed;
        uint32_t earliest, latest;
    };
    std::vector<pushed> pushes;
    // The index mixes three patterns: odd rounds wait on SDL's clock and even ones on the
    // library's, i % 8 picks key or button, and i % 4 picks press or release. Round 6, for
    // example, waits on the library clock and pushes a button release.
    for (int i = 0; i < 16; ++i) {
        if (i % 2) {
            Uint32 tick = SDL_GetTicks();
            // Spins without sleeping, so that the push lands right after the count changes.
            while (SDL_GetTicks() == tick) {
            }
        } else {
            uint32_t tick = kevo_timer_ms();
            while (kevo_timer_ms() == tick) {
            }
        }
        bool down = i % 4 < 2;
        SDL_Event e = i % 8 < 4 ? key_event(down ? SDL_KEYDOWN : SDL_KEYUP, SDL_SCANCODE_A, window)
                                : button_event(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
        uint32_t earliest = kevo_timer_ms();
        SDL_PushEvent(&e);
        // Braced initialisers are evaluated left to right and the push is already done, so this
        // second clock reading is the upper bound.
        pushes.push_back({i % 8 < 4 ? 0x101e : 0x2000, down, earliest, kevo_timer_ms()});
    }
    // The delay separates push time from pump time: an event stamped only when pumped would fall
    // after its latest bound.
    kevo_sleep(0, 3000);
    kevo_pump_messages(window);

    event e{};
    int s = 0, us = 0;
    for (const pushed& p : pushes) {
        ASSERT_TRUE(kevo_pop_event(window->events, e.code, e.pressed, s, us));
        EXPECT_EQ(e, (event{p.code, p.pressed}));
        int earliest_s = 0, earliest_us = 0, latest_s = 0, latest_us = 0;
        // The bounds are whole milliseconds, so they are split into the seconds and microseconds
        // that the queue uses before comparing.
        kevo_split_ms(p.earliest, earliest_s, earliest_us);
        kevo_split_ms(p.latest, latest_s, latest_us);
        EXPECT_TRUE(kevo_time_not_later(earliest_s, earliest_us, s, us) && kevo_time_not_later(s, us, latest_s, latest_us))
            << "stamped " << static_cast<uint32_t>(s) * 1000u + static_cast<uint32_t>(us) / 1000u << " ms for a push in "
            << p.earliest << ".." << p.latest << " ms";
    }
    // Sixteen pushes must give sixteen entries, with no typed characters or repeats among them.
    EXPECT_FALSE(kevo_pop_event(window->events, e.code, e.pressed, s, us));
}

// A key that types something queues its scan code first and the character second, and its release
// queues only the scan code. Backspace therefore gives 0x100e pressed, 8 pressed, then 0x100e
// released.
TEST_F(gl_window, TypedCharactersAndButtons) {
    struct typing_case {
        const char* what;
        std::vector<SDL_Event> sdl;
        std::vector<event> kevo;
    };
    // Text arrives as UTF-8 and leaves as one event per Latin-1 character: bytes c3 a9 decode to
    // 0xe9. Characters above 0xff and control codes are dropped, as are broken sequences, but
    // decoding resumes at the next usable byte, so the x after a lone c3 survives. A mouse button
    // without a code, such as X1, queues nothing.
    const typing_case cases[] = {
        {"backspace", {key_event(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, window), key_event(SDL_KEYUP, SDL_SCANCODE_BACKSPACE, window)},
         {{0x100e, 1}, {8, 1}, {0x100e, 0}}},
        {"tab", {key_event(SDL_KEYDOWN, SDL_SCANCODE_TAB, window)}, {{0x100f, 1}, {9, 1}}},
        {"enter", {key_event(SDL_KEYDOWN, SDL_SCANCODE_RETURN, window)}, {{0x101c, 1}, {13, 1}}},
        {"keypad enter", {key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, window)}, {{0x111c, 1}, {13, 1}}},
        {"escape", {key_event(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, window)}, {{0x1001, 1}, {27, 1}}},
        {"delete types nothing", {key_event(SDL_KEYDOWN, SDL_SCANCODE_DELETE, window)}, {{0x1153, 1}}},
        {"unknown key", {key_event(SDL_KEYDOWN, SDL_SCANCODE_KP_HEXADECIMAL, window)}, {}},
        {"latin-1 text", {text_event("aZ \xc3\xa9")}, {{'a', 1}, {'Z', 1}, {' ', 1}, {0xe9, 1}}},
        {"beyond latin-1 and controls", {text_event("\xe2\x82\xac\xc3\xbc\x7f\x09\xc2\x85")}, {{0xfc, 1}}},
        {"malformed text", {text_event("\xc3x\xc0\xa1\xff")}, {{'x', 1}}},
        {"mouse buttons",
         {button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE),
          button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT),
          button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1)},
         {{0x2000, 1}, {0x2001, 1}, {0x2002, 1}, {0x2002, 0}}},
        {"close box", {window_event(window, SDL_WINDOWEVENT_CLOSE)}, {{0xdead, 1}}},
        {"quit", {SDL_Event{.type = SDL_QUIT}}, {{0xdead, 1}}},
    };
    for (const typing_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (SDL_Event e : c.sdl) SDL_PushEvent(&e);
        // Draining here also keeps the cases apart, since a leftover event would show up in the
        // next one.
        EXPECT_EQ(take_events(window), c.kevo);
    }
    // The close request leaves the window open: the game decides.
    EXPECT_NE(kevo_begin_frame(window), nullptr);
    EXPECT_EQ(kevo_end_frame(window), 1);
}

TEST_F(gl_window, NothingIsDrawnWhileHiddenOrMinimised) {
    SDL_HideWindow(window->handle);
    // Hiding takes effect for the library only once the window's event has been pumped, hence the
    // wait on its own field rather than on SDL's flags.
    ASSERT_TRUE(pump_until(window, [&] { return window->hidden != 0; }));
    EXPECT_EQ(kevo_begin_frame(window), nullptr);
    EXPECT_EQ(kevo_begin_frame(window), nullptr);
    SDL_ShowWindow(window->handle);
    ASSERT_TRUE(pump_until(window, [&] { return window->hidden == 0; }));
    kevo_frame* frame = kevo_begin_frame(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(kevo_end_frame(window), 1);

    // Minimising is simulated by an event, so the result depends on how the pump handles it and
    // not on a window manager.
    SDL_Event minimised = window_event(window, SDL_WINDOWEVENT_MINIMIZED);
    SDL_PushEvent(&minimised);
    kevo_pump_messages(window);
    EXPECT_EQ(kevo_begin_frame(window), nullptr);
    SDL_Event restored = window_event(window, SDL_WINDOWEVENT_RESTORED);
    SDL_PushEvent(&restored);
    kevo_pump_messages(window);
    ASSERT_NE(kevo_begin_frame(window), nullptr);
    EXPECT_EQ(kevo_end_frame(window), 1);
}

// The field is set directly to reach the refusal without a real suspension.
TEST_F(gl_window, SuspendedWindowDrawsNothingAndKeepsTheMutexFree) {
    window->suspended = 1;
    EXPECT_EQ(kevo_begin_frame(window), nullptr);
    window->suspended = 0;
    // Another thread can take the frame mutex: the refused begin gave it back.
    int locked = 0;
    // The attempt has to come from another thread: the mutex is recursive, so this thread could
    // lock it again even if the refused begin had kept it. A mutex still held would leave the join
    // waiting.
    std::thread other([&] {
        locked = kevo_lock_mutex(window->frame_mutex);
        kevo_unlock_mutex(window->frame_mutex);
    });
    other.join();
    EXPECT_EQ(locked, 1);
}

TEST_F(gl_window, FrameFollowsTheClientSize) {
    SDL_SetWindowSize(window->handle, 400, 300);
    // The new size reaches the library through the pump, and the next frame takes its dimensions
    // from there.
    ASSERT_TRUE(pump_until(window, [&] { return window->requested_width == 400 && window->requested_height == 300; }));
    kevo_frame* frame = kevo_begin_frame(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 400);
    EXPECT_EQ(frame->height, 300);
    EXPECT_EQ(kevo_end_frame(window), 1);
}

TEST_F(gl_window, FullScreenAndBack) {
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    kevo_set_window_mode(window, 320, 240, kevo_start_full_screen);
    // The switch is complete when the requested width has caught up with the chosen mode's width.
    ASSERT_TRUE(pump_until(window, [&] { return window->requested_width == window->full_screen_width; }));
    EXPECT_EQ(window->full_screen, 1);
    // The smallest mode at least 320 x 240; a virtual screen has only its own.
    EXPECT_GE(window->full_screen_width, 320);
    EXPECT_LE(window->full_screen_width, desktop.w);
    kevo_frame* frame = kevo_begin_frame(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, window->full_screen_width);
    EXPECT_EQ(frame->height, window->full_screen_height);
    EXPECT_EQ(kevo_end_frame(window), 1);

    // The size differs from the 320 x 240 the window opened with, so returning to the old size
    // would not pass for obeying the call.
    kevo_set_window_mode(window, 300, 200, 0);
    ASSERT_TRUE(pump_until(window, [&] { return window->requested_width == 300 && window->requested_height == 200; }));
    EXPECT_EQ(window->full_screen, 0);
    // SDL's desktop full-screen flag contains this bit too, so the check rules out both kinds.
    EXPECT_EQ(SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(gl_window, FailedSwapIsReported) {
    // With no current context the swap has to fail. Beginning a frame still succeeds, so the
    // failure shows only in the result of kevo_end_frame.
    SDL_GL_MakeCurrent(window->handle, nullptr);
    ASSERT_NE(kevo_begin_frame(window), nullptr);
    EXPECT_EQ(kevo_end_frame(window), 0);
}

// The refusal is lasting and covers the size as well: neither the full-screen request nor the
// windowed one at 640 x 480 changes anything, and the next frame is still 320 x 240.
TEST(GlWindow, NeverFullScreenWindowRefusesFullScreen) {
    kevo_window* window = kevo_open_gl_window("Brovarra", 320, 240, kevo_never_full_screen | 16, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(SDL_GetWindowFlags(window->handle) & SDL_WINDOW_RESIZABLE);
    kevo_set_window_mode(window, 640, 480, kevo_start_full_screen);
    kevo_set_window_mode(window, 640, 480, 0);
    kevo_pump_messages(window);
    EXPECT_EQ(window->full_screen, 0);
    EXPECT_EQ(SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN, 0u);
    kevo_frame* frame = kevo_begin_frame(window);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    kevo_end_frame(window);
    kevo_close_gl_window(window);
}

TEST(GlWindow, ZeroSizeTakesTheDesktopSize) {
    kevo_window* window = kevo_open_gl_window("Brovarra", 0, 0, 24, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // Nothing is pumped before this check, so the size must already be filled in when the open
    // call returns.
    EXPECT_EQ(window->requested_width, desktop.w);
    EXPECT_EQ(window->requested_height, desktop.h);
    kevo_close_gl_window(window);
}

TEST(GlWindow, StartsFullScreen) {
    kevo_window* window = kevo_open_gl_window("Brovarra", 640, 480, kevo_start_full_screen | 16, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->full_screen, 1);
    EXPECT_TRUE(SDL_GetWindowFlags(window->handle) & SDL_WINDOW_FULLSCREEN);
    // The display may lack the exact mode, so the chosen one need only be large enough.
    EXPECT_GE(window->full_screen_width, 640);
    EXPECT_GE(window->full_screen_height, 480);
    kevo_close_gl_window(window);
}

// A failed open has to undo its partial work, or the second attempt in the same process would
// start from leftovers. The fresh process also makes the window and context checks independent of
// earlier tests.
TEST(GlWindow, ImpossiblePixelFormatLeavesNothingOpen) {
    std::string dir = make_scratch_dir("window-format");
    child_result child = run_in_new_process([&] {
        setenv("KEVO_LOGFILE", (dir + "/log.txt").c_str(), 1);
        // The 200 is the request that can't be met; the other arguments match the call that
        // succeeds below.
        kevo_window* window = kevo_open_gl_window("Brovarra", 320, 240, 24, 0, 16, 200, 0);
        // SDL numbers windows from 1 in a new process, so looking up that ID finds a first window
        // that was not destroyed.
        if (window || SDL_GL_GetCurrentContext() || SDL_GetWindowFromID(1)) _exit(2);
        // The next attempt with a sound format works.
        window = kevo_open_gl_window("Brovarra", 320, 240, 24, 0, 16, 0, 0);
        if (!window) _exit(3);
        kevo_close_gl_window(window);
        kevo_log(nullptr);
    });
    EXPECT_EQ(child.exit_status, 0) << child.err;
    std::string log = read_whole_file(dir + "/log.txt");
    // Only the presence of these lines is checked, not their order.
    EXPECT_NE(log.find("Choosing pixel format\n"), std::string::npos);
    EXPECT_NE(log.find("Error: Can't create window!\n"), std::string::npos);
    EXPECT_NE(log.find("Creating OpenGL context\n"), std::string::npos);
    EXPECT_NE(log.find("Deleting OpenGL context\n"), std::string::npos);
    EXPECT_NE(log.find("Window shutdown complete\n"), std::string::npos);
}

TEST(GlWindow, TerminationSignalsBecomeTheCloseRequest) {
    child_result child = run_in_new_process([] {
        kevo_window* window = kevo_open_gl_window("Brovarra", 320, 240, 24, 0, 16, 0, 0);
        if (!window) _exit(2);
        take_events(window);
        // Both signals are raised in one process, so the handling has to survive its first use.
        // raise returns after the handler has run, and draining the queue must then give exactly
        // one close request.
        for (int signal_number : {SIGTERM, SIGINT}) {
            raise(signal_number);
            std::vector<event> events = take_events(window);
            if (events != std::vector<event>{{0xdead, 1}}) _exit(3);
        }
        kevo_close_gl_window(window);
    });
    EXPECT_EQ(child.exit_status, 0) << child.err;
}

TEST(GlWindow, MessageThreadDeliversEventsAndFrames) {
    std::string dir = make_scratch_dir("window-threaded");
    child_result child = run_in_new_process([&] {
        // The options must be in place before the window opens, because the choice of a message
        // thread is made there.
        setenv("KEVO_OPTIONS", "[threaded:on][messagebox:off]", 1);
        setenv("KEVO_LOGFILE", (dir + "/log.txt").c_str(), 1);
        kevo_window* window = kevo_open_gl_window("Brovarra", 320, 240, 24, 0, 16, 0, 0);
        if (!window || !window->threaded) _exit(2);
        // Events must be handled on a thread other than the one that opened the window, yet the
        // frames below are drawn from the opening thread.
        if (window->window_thread == window->creating_thread) _exit(3);
        kevo_frame* frame = kevo_begin_frame(window);
        if (!frame || frame->width != 320) _exit(4);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char pixel[4] = {};
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        if (pixel[1] != 255 || kevo_end_frame(window) != 1) _exit(5);

        SDL_Event down = key_event(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, window);
        SDL_PushEvent(&down);
        event e{};
        bool got = false;
        // Delivery happens on the other thread at its own pace, so the queue is polled for up to
        // 2000 rounds. Unrelated events are read and ignored.
        for (int i = 0; i < 2000 && !got; ++i) {
            while (kevo_get_event(window, e.code, e.pressed))
                if (e == event{0x111d, 1}) got = true;
            SDL_Delay(1);
        }
        if (!got) _exit(6);
        kevo_set_window_mode(window, 400, 300, 0);
        // The message thread writes the size under the frame lock.
        auto requested_width = [&] {
            kevo_lock_mutex(window->frame_mutex);
            int width = window->requested_width;
            kevo_unlock_mutex(window->frame_mutex);
            return width;
        };
        // The loop ends quietly on a timeout; the frame size checked next decides whether the
        // change arrived.
        for (int i = 0; i < 2000 && requested_width() != 400; ++i) SDL_Delay(1);
        frame = kevo_begin_frame(window);
        if (!frame || frame->width != 400 || frame->height != 300) _exit(7);
        kevo_end_frame(window);
        // Closed inside a frame while the message thread waits for it to end.
        if (!kevo_begin_frame(window)) _exit(8);
        kevo_set_window_mode(window, 300, 200, 0);
        // Gives the message thread time to reach its wait for the frame lock, which this thread
        // still holds. Closing must then release it instead of deadlocking.
        SDL_Delay(20);
        kevo_close_gl_window(window);
        kevo_log(nullptr);
    });
    EXPECT_EQ(child.exit_status, 0) << child.err;
    std::string log = read_whole_file(dir + "/log.txt");
    EXPECT_NE(log.find(" threaded: [on]\n"), std::string::npos);
    EXPECT_NE(log.find("Starting message processing thread\n"), std::string::npos);
    // This line shows that the thread ended on its own before the process did.
    EXPECT_NE(log.find("Message processing thread done\n"), std::string::npos);
}

}  // namespace
