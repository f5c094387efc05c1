// The pixel format an OpenGL window asks for.
#include "kevo/internal.h"

#include <gtest/gtest.h>

namespace {

struct format_case {
    int flags;
    int red, green, blue;
};

TEST(GlFormat, ColourBitsOfTheOpenFlags) {
    // 32 asks for 24 colour bits: the alpha channel is asked for by itself.
    constexpr format_case cases[] = {
        {16, 5, 6, 5},
        {24, 8, 8, 8},
        {32, 8, 8, 8},
        {15, 5, 5, 5},
        {8, 3, 3, 2},
        {0, 0, 0, 0},
        {0x200 | 16, 5, 6, 5},  // the presentation bits play no part
        {0x100 | 32, 8, 8, 8},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.flags);
        kevo_gl_format format = kevo_choose_gl_format(c.flags, 0, 16, 0, 0);
        EXPECT_EQ(format.red, c.red);
        EXPECT_EQ(format.green, c.green);
        EXPECT_EQ(format.blue, c.blue);
    }
}

TEST(GlFormat, OtherSizesPassThrough) {
    kevo_gl_format format = kevo_choose_gl_format(32, 8, 24, 8, 64);
    EXPECT_EQ(format.alpha, 8);
    EXPECT_EQ(format.depth, 24);
    EXPECT_EQ(format.stencil, 8);
    EXPECT_EQ(format.accumulation, 64);
}

}  // namespace
