// The time-ordered event queue and the two ways of reading it.
#include "kevo/internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Tests the event queue by itself first, then through a window whose reads may poll its devices.
// Events go in with a code, a pressed flag and a time stamp; the queue keeps them in time order,
// and reading takes the earliest. The window tests supply mutexes and a stub device, which posts
// an event whenever it is polled, so the poll count shows when a read went to the devices.
struct popped {
    int code, pressed, seconds, microseconds;
    bool operator==(const popped&) const = default;
};

// Empties the queue, so a test can call it once for the events it pushed.
std::vector<popped> drain(kevo_event_queue& queue) {
    std::vector<popped> out;
    popped p{};
    while (kevo_pop_event(queue, p.code, p.pressed, p.seconds, p.microseconds)) out.push_back(p);
    return out;
}

TEST(EventQueue, FullQueueDropsNewEvents) {
    kevo_event_queue queue;
    // One more push than the 256 places. The event lost is the newest, code 0x1100, and not the
    // oldest.
    for (int i = 0; i < 257; ++i) kevo_push_event(queue, 0x1000 + i, 1, 10, i);
    EXPECT_EQ(queue.count, 256);
    std::vector<popped> events = drain(queue);
    ASSERT_EQ(events.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(events[i], (popped{0x1000 + i, 1, 10, i}));
}

TEST(EventQueue, TimeOrderWithArrivalOrderForTies) {
    kevo_event_queue queue;
    // From slot 250, six events reach slot 255 and the seventh wraps to slot 0. That seventh one,
    // code 7, has to move forward in time order across the end of the ring.
    queue.head = 250;  // the ring wraps while sorting
    kevo_push_event(queue, 1, 1, 10, 600000);
    kevo_push_event(queue, 2, 1, 10, 500000);
    kevo_push_event(queue, 3, 0, 10, 500000);
    kevo_push_event(queue, 4, 1, 9, 999999);
    kevo_push_event(queue, 5, 1, 11, 0);
    kevo_push_event(queue, 6, 1, 11, 0);
    kevo_push_event(queue, 7, 1, 10, 550000);
    std::vector<int> order;
    for (const popped& p : drain(queue)) order.push_back(p.code);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 7, 1, 5, 6}));
}

TEST(EventQueue, ReleaseKeepsItsCodeWithPressedZero) {
    kevo_event_queue queue;
    kevo_push_event(queue, 0x11c, 0, 1, 0);
    kevo_push_event(queue, 'a', 1, 1, 0);
    std::vector<popped> events = drain(queue);
    EXPECT_EQ(events[0], (popped{0x11c, 0, 1, 0}));
    EXPECT_EQ(events[1], (popped{'a', 1, 1, 0}));
}

TEST(EventQueue, StampsCompareAcrossTheSignedWrap) {
    // 2^31 ms after boot the seconds stay positive and order holds.
    int s1, us1, s2, us2;
    // The stamps are 2147483647 and 2147484672 ms, or 2147483 and 2147484 whole seconds. Read as a
    // signed number, the second would be negative and sort first.
    kevo_split_ms(0x7fffffffu, s1, us1);
    kevo_split_ms(0x80000400u, s2, us2);
    EXPECT_GT(s1, 0);
    EXPECT_GT(s2, 0);
    EXPECT_TRUE(kevo_time_not_later(s1, us1, s2, us2));
    EXPECT_FALSE(kevo_time_not_later(s2, us2, s1, us1));
    // Equal times count as not later.
    EXPECT_TRUE(kevo_time_not_later(s1, us1, s1, us1));
}

// The poll callback receives just the device, so its counter and target window are globals, set
// anew for each test by the fixture.
int polls = 0;
kevo_window* polled_window = nullptr;

void post_button(kevo_device*) {
    polls += 1;
    kevo_post_event(polled_window, 0x4000, 1, 5, 0);
}

// Builds a window without opening one, so the mutexes must exist before the first post or read.
// The device is prepared but not attached; a test that wants polling links it itself.
struct window_fixture : ::testing::Test {
    kevo_window window;
    kevo_device device;
    void SetUp() override {
        window.event_mutex = kevo_create_mutex();
        window.frame_mutex = kevo_create_mutex();
        device.needs_poll = 1;
        device.poll = post_button;
        polls = 0;
        polled_window = &window;
    }
    void TearDown() override {
        kevo_destroy_mutex(window.event_mutex);
        kevo_destroy_mutex(window.frame_mutex);
    }
};

TEST_F(window_fixture, GetEventBeforeLeavesLaterEventsQueued) {
    kevo_post_event(&window, 0x1001, 1, 10, 500000);
    kevo_post_event(&window, 0x1001, 0, 10, 700000);
    int code = 0, pressed = 0;
    EXPECT_EQ(kevo_get_event_before(&window, code, pressed, 10, 400000), 0);
    // An event later than the limit is refused without being taken out.
    EXPECT_EQ(window.events.count, 2);
    EXPECT_EQ(kevo_get_event_before(&window, code, pressed, 10, 600000), 1);
    EXPECT_EQ(code, 0x1001);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(kevo_get_event_before(&window, code, pressed, 10, 600000), 0);
    // Reading without a limit reaches the release at 10.7 s that the limit of 10.6 s held back.
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 1);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 0);
}

TEST_F(window_fixture, EmptyQueuePollsDevicesOnceAndDeliversTheirEvent) {
    window.devices = &device;
    int code = 0, pressed = 0;
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 1);
    EXPECT_EQ(code, 0x4000);
    EXPECT_EQ(polls, 1);

    // Too early for the device's event: polled once, nothing taken.
    EXPECT_EQ(kevo_get_event_before(&window, code, pressed, 4, 0), 0);
    EXPECT_EQ(polls, 2);
    // The stub stamps its event 5 s, past the limit of 4 s, so it waits in the queue.
    EXPECT_EQ(window.events.count, 1);

    // A device that needs no poll is left alone.
    device.needs_poll = 0;
    // Ends only because needs_poll is now 0: otherwise an empty queue would poll the stub and be
    // given another event each time.
    while (kevo_get_event(&window, code, pressed)) {
    }
    EXPECT_EQ(polls, 2);
}

}  // namespace
