// The library's own array, interning and name comparison.
#include "kevo/kevo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// These tests pin down the helpers' contracts: an array that doubles when full, interned strings
// whose pointers can stand for their text, a name comparison that orders as well as matches, and a
// mutex its owner may lock again. Each test builds its own data, but the intern table outlives the
// calls that fill it.
TEST(KevoArray, NullElementOnFullArrayGrowsAndAppendsZeros) {
    kevo_array array;
    ASSERT_TRUE(kevo_init_array(array, sizeof(int)));
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(kevo_append_array(array, &i));
    EXPECT_EQ(array.capacity, 16);
    // The 17th element triggers the growth, and a null source must still give a zeroed slot rather
    // than leftover memory.
    ASSERT_TRUE(kevo_append_array(array, nullptr));
    EXPECT_EQ(array.capacity, 32);
    EXPECT_EQ(array.count, 17);
    const int* values = static_cast<const int*>(array.data);
    EXPECT_EQ(values[15], 15);
    EXPECT_EQ(values[16], 0);
    kevo_free_array(array);
}

TEST(KevoIntern, EqualTextsShareOneCopy) {
    std::string a = "joystick", b = "joystick";
    // The two strings have separate buffers, so equal pointers can only come from comparing the
    // text.
    const char* first = kevo_intern_string(a.c_str());
    EXPECT_NE(first, a.c_str());
    EXPECT_EQ(kevo_intern_string(b.c_str()), first);
    const char* other = kevo_intern_string("Joystick");
    EXPECT_NE(other, first);
    // Further insertions must not move or replace texts already handed out.
    for (const char* text : {"m", "a", "z", "joy", "joysticks"}) kevo_intern_string(text);
    EXPECT_EQ(kevo_intern_string("joystick"), first);
    EXPECT_EQ(kevo_intern_string("Joystick"), other);
}

TEST(KevoCompareNames, ForgivesCaseAndUnderscoresOnly) {
    struct {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        {"Left Shift", "left shift", true},
        {"Left Shift", "LEFT_SHIFT", true},
        {"Left\tShift", "left_shift", true},
        {"Left Shift", "LeftShift", false},
        {"Left Shift", "Left  Shift", false},
        {"Space", "Spac", false},
        {"", "", true},
    };
    for (auto& c : cases) EXPECT_EQ(kevo_compare_names(c.a, c.b) == 0, c.match) << c.a << " / " << c.b;
    EXPECT_LT(kevo_compare_names("a", "b"), 0);
}

TEST(KevoMutex, IsRecursiveForItsOwner) {
    kevo_mutex* mutex = kevo_create_mutex();
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(kevo_lock_mutex(mutex), 1);
    // A plain mutex would block here, on its own thread. Each lock needs its own unlock.
    EXPECT_EQ(kevo_lock_mutex(mutex), 1);
    kevo_unlock_mutex(mutex);
    kevo_unlock_mutex(mutex);
    kevo_destroy_mutex(mutex);
}

}  // namespace
