// The fixed table between SDL keys and PC set-1 make codes.
#include "kevo/internal.h"

#include <gtest/gtest.h>

namespace {

// Pairs of SDL keys and PC codes are checked in both directions, then the code range is swept for
// round trips, and last come inputs that have no counterpart. Codes with 0x100 added are the
// extended twins of plain ones: Return is 0x1c and keypad Enter 0x11c, keypad 7 is 0x47 and Home
// 0x147.
struct key_case {
    SDL_Scancode sdl;
    int scan_code;
};

// Ordinary keys, the extended ones and the PC's oddities.
constexpr key_case key_cases[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_0, 0x0b},            {SDL_SCANCODE_BACKSPACE, 0x0e},
    {SDL_SCANCODE_Q, 0x10},            {SDL_SCANCODE_RETURN, 0x1c},
    {SDL_SCANCODE_LCTRL, 0x1d},        {SDL_SCANCODE_A, 0x1e},
    {SDL_SCANCODE_LSHIFT, 0x2a},       {SDL_SCANCODE_Z, 0x2c},
    {SDL_SCANCODE_M, 0x32},            {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},       {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_SPACE, 0x39},        {SDL_SCANCODE_F1, 0x3b},
    {SDL_SCANCODE_F10, 0x44},          {SDL_SCANCODE_PAUSE, 0x045},
    {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},          {SDL_SCANCODE_KP_ENTER, 0x11c},
    {SDL_SCANCODE_RCTRL, 0x11d},       {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145}, {SDL_SCANCODE_HOME, 0x147},
    {SDL_SCANCODE_UP, 0x148},          {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_LEFT, 0x14b},        {SDL_SCANCODE_RIGHT, 0x14d},
    {SDL_SCANCODE_END, 0x14f},         {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_PAGEDOWN, 0x151},    {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_DELETE, 0x153},      {SDL_SCANCODE_LGUI, 0x15b},
    {SDL_SCANCODE_APPLICATION, 0x15d},
};

TEST(ScanCodes, KeysMapBothWays) {
    for (const key_case& key : key_cases) {
        // The trace prints the code in decimal, so a failure at 0x11c is labelled 284.
        SCOPED_TRACE(key.scan_code);
        EXPECT_EQ(kevo_scan_code_from_sdl(key.sdl), key.scan_code);
        EXPECT_EQ(kevo_sdl_from_scan_code(key.scan_code), key.sdl);
    }
}

// The sweep starts from codes, not keys, so it also covers codes that the table above leaves out.
// If two codes named the same key, one of them would fail to come back.
TEST(ScanCodes, EveryMappedKeyComesBackFromItsCode) {
    // Each code names one key: the key it names maps back to that code.
    for (int code = 0; code < 0x200; ++code) {
        SDL_Scancode sdl = kevo_sdl_from_scan_code(code);
        // Gaps in the code range are legal and are skipped.
        if (sdl != SDL_SCANCODE_UNKNOWN) {
            EXPECT_EQ(kevo_scan_code_from_sdl(sdl), code) << code;
        }
    }
    // The ISO key beside Enter shares the backslash code; backslash names it.
    EXPECT_EQ(kevo_scan_code_from_sdl(SDL_SCANCODE_NONUSHASH), 0x2b);
    // Shared codes make the mapping one-way for one of the keys: the hash key gives 0x2b, but 0x2b
    // gives backslash.
    EXPECT_EQ(kevo_sdl_from_scan_code(0x2b), SDL_SCANCODE_BACKSLASH);
}

// Both lookups have to check their range at each end before any table access: -1 and
// SDL_NUM_SCANCODES lie just outside the SDL side, -5 and 0x200 outside the code side. 0 serves as
// "no code", so it can't name a key.
TEST(ScanCodes, UnknownKeysAndCodesMapToNothing) {
    EXPECT_EQ(kevo_scan_code_from_sdl(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(kevo_scan_code_from_sdl(SDL_SCANCODE_KP_HEXADECIMAL), 0);
    EXPECT_EQ(kevo_scan_code_from_sdl(static_cast<SDL_Scancode>(-1)), 0);
    EXPECT_EQ(kevo_scan_code_from_sdl(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(kevo_sdl_from_scan_code(0), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(kevo_sdl_from_scan_code(0x100), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(kevo_sdl_from_scan_code(0x200), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(kevo_sdl_from_scan_code(-5), SDL_SCANCODE_UNKNOWN);
}

}  // namespace
