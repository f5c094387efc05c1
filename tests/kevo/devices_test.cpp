// The window's device list: code bases, axis handles opened by name, the
// axis-name list and tearing the devices down.
#include "kevo/internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A device that counts the calls of its operations.
struct counting_device : kevo_device {
    int opened = 0, closed = 0, destroyed = 0;
    // Makes open_axes report failure; the attempt is still counted in opened.
    bool refuse_axes = false;
};

// The callbacks receive the base type. The cast holds only for devices that really are a
// counting_device, as those from make_device are.
counting_device* counting(kevo_device* device) {
    return static_cast<counting_device*>(device);
}

// The code base is chosen before the device is on the window's list, so it avoids just the devices
// added earlier. Add one device before making the next, or two names with equal sums may share a
// base.
counting_device make_device(kevo_window& window, const char* name, int axes) {
    counting_device device;
    device.name = name;
    device.axis_count = axes;
    device.code_base = kevo_assign_code_base(&window, name);
    device.open_axes = [](kevo_device* d) {
        counting(d)->opened += 1;
        return counting(d)->refuse_axes ? 0 : 1;
    };
    device.close_axes = [](kevo_device* d) { counting(d)->closed += 1; };
    // The offset of 100 shows in the value read which axis index reached the device.
    device.read_axis = [](kevo_device*, int index) { return 100 + index; };
    device.destroy = [](kevo_device* d) { counting(d)->destroyed += 1; };
    return device;
}

TEST(CodeBase, FollowsTheNameAndSkipsTakenBases) {
    kevo_window window;
    // Characters at even positions add up to 0x144 (c, r, o) and at odd ones to 0x15A (u, s, r).
    // (0x15A << 8) + 0x144 = 0x15B44, and 15 bits of it are 0x5B44.
    EXPECT_EQ(kevo_assign_code_base(&window, "cursor"), 0x5B44 << 16);

    // "abcd" and "cbad" have equal sums at even and at odd positions.
    counting_device first = make_device(window, "abcd", 0);
    kevo_add_device(&window, &first);
    counting_device second = make_device(window, "cbad", 0);
    // The taken base moves the second device on by one step of 0x10000.
    EXPECT_EQ(second.code_base, first.code_base + 0x10000);
    // The low 16 bits stay free for button numbers, and the clear top bit keeps codes positive.
    EXPECT_EQ(first.code_base & ~0x7fff0000, 0);

    // High-bit characters count as negative bytes: (-2 << 8) - 1 = -513,
    // kept to 15 bits.
    EXPECT_EQ(kevo_assign_code_base(&window, "\xff\xfe"), 0x7dff << 16);
}

struct axes_fixture : ::testing::Test {
    kevo_window window;
    // Must stay declared after window, which make_device already uses while the fixture is being
    // constructed.
    counting_device pad = make_device(window, "Pad", 2);
    void SetUp() override { kevo_add_device(&window, &pad); }
};

TEST_F(axes_fixture, NamesThatOpenNoAxis) {
    // The alias itself is valid, but its target lies past the last axis, index 1. Aliases belong
    // to no window, so the tests here use different alias names.
    kevo_add_alias("pad-wrong", "Pad.axis[2]");
    for (const char* name : {"Pad.axis[-1]", "Pad.axis[2]", "Pad axis 2", "Pad.pot[0]", "Pad axis", "Pad",
                             "Pad.axis[x]", "Other.axis[0]", "pad.axis[0]", "pad-wrong", ""})
        EXPECT_EQ(kevo_open_axis(&window, name), nullptr) << name;
    EXPECT_EQ(pad.opened, 0);
    EXPECT_EQ(pad.axis_open_count, 0);
}

TEST_F(axes_fixture, AxesOpenOnceAndCloseWithTheLastHandle) {
    kevo_add_alias("pad-y", "Pad.axis[1]");
    kevo_axis* x = kevo_open_axis(&window, "Pad axis 0");
    kevo_axis* y = kevo_open_axis(&window, "pad-y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(kevo_read_axis(x), 100);
    EXPECT_EQ(kevo_read_axis(y), 101);
    // Two handles share one open_axes call; close_axes likewise waits until the count is back to
    // 0.
    EXPECT_EQ(pad.opened, 1);
    EXPECT_EQ(pad.axis_open_count, 2);

    kevo_close_axis(x);
    EXPECT_EQ(pad.closed, 0);
    kevo_close_axis(y);
    EXPECT_EQ(pad.closed, 1);
    EXPECT_EQ(pad.axis_open_count, 0);

    pad.refuse_axes = true;
    EXPECT_EQ(kevo_open_axis(&window, "Pad.axis[0]"), nullptr);
    EXPECT_EQ(pad.opened, 2);
    // A refused open must not leave a handle counted, or a later last close would not be
    // recognised.
    EXPECT_EQ(pad.axis_open_count, 0);
}

TEST_F(axes_fixture, DestroyClosesOpenAxesFirst) {
    // Never has an axis opened, so it must be destroyed without a call to close_axes.
    counting_device idle = make_device(window, "Idle", 1);
    kevo_add_device(&window, &idle);
    kevo_axis* axis = kevo_open_axis(&window, "Pad.axis[1]");
    ASSERT_NE(axis, nullptr);
    kevo_destroy_devices(&window);
    EXPECT_EQ(window.devices, nullptr);
    // The devices are objects of the test and their destroy callback merely counts, so they can
    // still be read here.
    EXPECT_EQ(pad.closed, 1);
    EXPECT_EQ(idle.closed, 0);
    EXPECT_EQ(pad.destroyed, 1);
    EXPECT_EQ(idle.destroyed, 1);
    delete axis;  // the game closes its axes before the window; this one outlived it
}

TEST(AxisNames, EachNameOnce) {
    kevo_window window;
    kevo_array names;
    ASSERT_TRUE(kevo_init_array(names, sizeof(const char*)));
    // The window only borrows the array; the test frees it at the end.
    window.axis_name_builder = &names;
    EXPECT_EQ(kevo_add_axis_name(&window, kevo_intern_string("Pad axis 0")), 1);
    EXPECT_EQ(kevo_add_axis_name(&window, kevo_intern_string("Pad axis 1")), 1);
    // A repeated name is answered with 0 and leaves the list as it was.
    EXPECT_EQ(kevo_add_axis_name(&window, kevo_intern_string("Pad axis 0")), 0);
    ASSERT_EQ(names.count, 2);
    auto* entries = static_cast<const char**>(names.data);
    EXPECT_STREQ(entries[0], "Pad axis 0");
    EXPECT_STREQ(entries[1], "Pad axis 1");
    kevo_free_array(names);
}

}  // namespace
